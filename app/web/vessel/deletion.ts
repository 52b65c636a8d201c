// Deleting or leaving a vessel in the cloud. A vessel only the user is aboard is deleted; one with
// others aboard is left, which its owner may not do before handing it over. The cloud enforces
// the same rules; they are checked here first so that nothing is called that must be refused.

import {config} from '../base/config';
import {messageOf} from '../base/errors';
import {isRecord, type JsonRecord} from '../base/json';
import {type CloudCallOptions, CloudWriteError, cloudWrite} from '../cloud/cloud_write';
import {isHubServed} from '../platform/hosts';
import {vehiclePath} from './config_transaction';
import {ownerOf} from './roles';
import {
  couldNotDelete,
  couldNotLeave,
  DELETION_INCOMPLETE,
  DEMO_CANNOT_BE_DELETED,
  DRY_RUN_ANSWER,
  deleteFromHubCopy,
  OWNER_CANNOT_LEAVE,
  SOMEONE_ELSE_ABOARD,
} from './texts';
import {isDemoVessel} from './vessel_keys';

export const DRY_RUN_CODE = 'sw_client_dry_run_answer';

export type DeletionKind = 'delete' | 'leave';

export interface DeletionResult {
  kind: DeletionKind;
  done: boolean;
  errors: string[];
}

export interface DeletionRequest {
  vid: string;
  /** The vessel's cloud document; undefined when the cloud has none. */
  doc: JsonRecord | undefined;
  uid: string;
  /** The cloud's list of the user's vessels has loaded. */
  listLoaded: boolean;
  hubServed?: boolean;
}

const usersOf = (doc: JsonRecord | undefined): string[] =>
  Array.isArray(doc?.allowedUsers) ? doc.allowedUsers.filter((u): u is string => typeof u === 'string') : [];

/** "delete" when nobody but the user is aboard, else "leave" (also without a document). */
export function deletionKind(doc: JsonRecord | undefined, uid: string): DeletionKind {
  const users = usersOf(doc);
  return doc !== undefined && users.length > 0 && users.every((u) => u === uid) ? 'delete' : 'leave';
}

/** The online app's host, named when the hub's copy cannot do something. */
export function onlineAppHost(): string {
  try {
    return new URL(config.productWebAddress).host;
  } catch {
    return config.productWebAddress;
  }
}

/** DELETE with dryRun=false; an answer that only described the deletion is a failure. */
export async function deleteVesselInCloud(vid: string, options: CloudCallOptions = {}): Promise<void> {
  const path = `${vehiclePath(vid)}?dryRun=false`;
  const answer = await cloudWrite(path, undefined, {method: 'DELETE'}, options);
  if (!isRecord(answer) || answer.dryRun !== false) {
    throw new CloudWriteError(DRY_RUN_CODE, 200, path, DRY_RUN_ANSWER);
  }
}

async function leave(vid: string, uid: string, doc: JsonRecord | undefined, options: CloudCallOptions) {
  if (ownerOf(doc) === uid) return OWNER_CANNOT_LEAVE;
  try {
    await cloudWrite(`${vehiclePath(vid)}/me`, undefined, {method: 'DELETE'}, options);
    return null;
  } catch (reason) {
    if (reason instanceof CloudWriteError) {
      if (reason.code === 'not_found' && reason.status === 404) return null;
      if (reason.code === 'forbidden_role') return OWNER_CANNOT_LEAVE;
    }
    return couldNotLeave(messageOf(reason, 'unknown error'));
  }
}

async function remove(vid: string, options: CloudCallOptions) {
  try {
    await deleteVesselInCloud(vid, options);
    return null;
  } catch (reason) {
    if (reason instanceof CloudWriteError) {
      if (reason.code === 'precondition_failed') return SOMEONE_ELSE_ABOARD;
      if (reason.code === 'incomplete') return DELETION_INCOMPLETE;
    }
    return couldNotDelete(messageOf(reason, 'unknown error'));
  }
}

/** Deletes the vessel in the cloud or leaves it; the screen removes it here when done. */
export async function vehicleDeletion(
  request: DeletionRequest,
  options: CloudCallOptions = {},
): Promise<DeletionResult> {
  const {vid, doc, uid} = request;
  const kind = deletionKind(doc, uid);
  const result = (error: string | null): DeletionResult => ({kind, done: error === null, errors: error ? [error] : []});
  if (doc === undefined && request.listLoaded) {
    return result(isDemoVessel(vid) ? DEMO_CANNOT_BE_DELETED : null);
  }
  if (isDemoVessel(vid)) return result(DEMO_CANNOT_BE_DELETED);
  if (kind === 'leave') return result(await leave(vid, uid, doc, options));
  if (request.hubServed ?? isHubServed()) return result(deleteFromHubCopy(onlineAppHost()));
  return result(await remove(vid, options));
}
