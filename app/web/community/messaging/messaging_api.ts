// The messaging service's calls, the account's blocks and abuse reports. Mutes, read marks, hidden
// messages and the direct-message opt-in are cloud writes of their own.

import {asList, isRecord, type JsonRecord} from '../../base/json';
import {type CloudCallOptions, cloudWrite} from '../../cloud/cloud_write';
import {serviceCall} from '../frame/service_call';
import type {Mutes, SendTarget} from './messaging_model';

const M = '/api/messaging';
const text = (value: unknown) => (typeof value === 'string' ? value : '');

export interface Resolved {
  ok: boolean;
  threadId: string;
  name: string;
  reason: string;
}

const resolved = (a: JsonRecord): Resolved => ({
  ok: a.ok === true,
  threadId: text(a.threadId),
  name: text(a.name),
  reason: text(a.reason),
});

/** Opens or finds the vessel conversation with another vessel; a refusal comes back as its reason. */
export async function resolveVessel(vid: string, target: string, options: CloudCallOptions = {}): Promise<Resolved> {
  try {
    return resolved(
      await serviceCall(`${M}/resolve`, {vid, target}, {...options, method: 'GET', answerRefusals: true}),
    );
  } catch (reason) {
    return {ok: false, threadId: '', name: '', reason: reason instanceof Error ? reason.message : ''};
  }
}

export async function resolvePerson(vid: string, uid: string, options: CloudCallOptions = {}): Promise<Resolved> {
  try {
    return resolved(
      await serviceCall(`${M}/resolve-person`, {vid, uid}, {...options, method: 'GET', answerRefusals: true}),
    );
  } catch (reason) {
    return {ok: false, threadId: '', name: '', reason: reason instanceof Error ? reason.message : ''};
  }
}

export interface DmTarget {
  uid: string;
  name: string;
}

export async function dmTargets(vid: string | null, targetVid: string, options: CloudCallOptions = {}) {
  const query: JsonRecord = vid ? {vid, targetVid} : {targetVid};
  const answer = await serviceCall(`${M}/dm-targets`, query, {...options, method: 'GET'});
  return asList(answer.targets)
    .filter(isRecord)
    .map((t) => ({uid: text(t.uid), name: text(t.name)}));
}

/** Sends from the vessel, or, without one (vid null), a direct message as a person. */
export async function sendMessage(
  vid: string | null,
  target: SendTarget,
  messageText: string,
  options: CloudCallOptions = {},
): Promise<string> {
  const body: JsonRecord = vid ? {vid, ...target, text: messageText} : {...target, kind: 'dm', text: messageText};
  return text((await serviceCall(`${M}/send`, body, options)).threadId);
}

export const createGroup = async (vid: string, title: string, vehicleIds: string[], options: CloudCallOptions = {}) =>
  text((await serviceCall(`${M}/group`, {vid, title, vehicleIds}, options)).threadId);

export const groupInvite = (vid: string, threadId: string, vehicleId: string, options: CloudCallOptions = {}) =>
  serviceCall(`${M}/group-invite`, {vid, threadId, vehicleId}, options);
export const groupRespond = (vid: string, threadId: string, accept: boolean, options: CloudCallOptions = {}) =>
  serviceCall(`${M}/group-respond`, {vid, threadId, accept}, options);
export const groupRemove = (vid: string, threadId: string, vehicleId: string, options: CloudCallOptions = {}) =>
  serviceCall(`${M}/group-remove`, {vid, threadId, vehicleId}, options);
export const groupModerator = (
  vid: string,
  threadId: string,
  vehicleId: string,
  on: boolean,
  options: CloudCallOptions = {},
) => serviceCall(`${M}/group-moderator`, {vid, threadId, vehicleId, on}, options);
export const groupLeave = (vid: string, threadId: string, options: CloudCallOptions = {}) =>
  serviceCall(`${M}/group-leave`, {vid, threadId}, options);

export const blockVessel = (
  vid: string,
  blockedVid: string,
  report: boolean,
  reason: string,
  options: CloudCallOptions = {},
) => serviceCall(`${M}/block`, {vid, blockedVid, report, reason}, options);
export const unblockVessel = (vid: string, blockedVid: string, options: CloudCallOptions = {}) =>
  serviceCall(`${M}/unblock`, {vid, blockedVid}, options);
export const syncCrew = (vid: string, options: CloudCallOptions = {}) => serviceCall(`${M}/sync-crew`, {vid}, options);

export const hideMessage = (threadId: string, messageId: string, options: CloudCallOptions = {}) =>
  cloudWrite(`${M}/hide`, {threadId, messageId}, {}, options);
export const saveMutes = (mutes: Mutes, options: CloudCallOptions = {}) => cloudWrite(`${M}/mutes`, mutes, {}, options);
export const markRead = (threadId: string, lastMessageAt: number, options: CloudCallOptions = {}) =>
  cloudWrite(`${M}/read`, {threadId, lastMessageAt}, {}, options);
export const setDmOptIn = (vid: string, allowDm: boolean, options: CloudCallOptions = {}) =>
  cloudWrite(`${M}/dm-opt-in`, {vid, allowDm}, {}, options);

// ---- account blocks and reports

export interface AccountBlock {
  key: string;
  kind: 'person' | 'vessel';
  uid: string;
  vid: string;
  name: string;
}

export async function listAccountBlocks(options: CloudCallOptions = {}): Promise<AccountBlock[]> {
  const answer = await cloudWrite('/api/blocks', undefined, {method: 'GET'}, options);
  return asList(isRecord(answer) ? answer.blocks : [])
    .filter(isRecord)
    .map((b) => ({
      key: text(b.key),
      kind: b.kind === 'vessel' ? 'vessel' : 'person',
      uid: text(b.uid),
      vid: text(b.vid),
      name: text(b.name),
    }));
}

export const addAccountBlock = (who: {vid: string} | {uid: string}, options: CloudCallOptions = {}) =>
  cloudWrite('/api/blocks', who, {}, options);
export const removeAccountBlock = (key: string, options: CloudCallOptions = {}) =>
  cloudWrite('/api/blocks/remove', {key}, {}, options);

export type ReportTarget =
  | {type: 'vesselProfile'; vid: string}
  | {type: 'personProfile'; uid: string}
  | {type: 'message'; threadId: string; messageId: string}
  | {type: 'boardPost'; placeKind: string; placeId: string; postId: string}
  | {type: 'event'; marinaId: string; eventId: string}
  | {type: 'serviceRequestMessage'; marinaId: string; requestId: string; messageId: string};

export const REPORT_REASONS = ['spam', 'harassment', 'inappropriate', 'other'] as const;
export type ReportReason = (typeof REPORT_REASONS)[number];

export class ReportFailed extends Error {
  override name = 'ReportFailed';
}

/** Sends a report; answers whether it had been reported before. */
export async function sendReport(
  target: ReportTarget,
  reason: ReportReason,
  note: string,
  vid: string | null,
  options: CloudCallOptions = {},
): Promise<boolean> {
  const body: JsonRecord = {target, reason};
  const trimmed = note.trim().slice(0, 500);
  if (trimmed !== '') body.note = trimmed;
  if (vid) body.vid = vid;
  try {
    const answer = await cloudWrite('/api/reports', body, {}, options);
    return isRecord(answer) && answer.already === true;
  } catch (failure) {
    const status = (failure as {status?: number}).status ?? 0;
    const own = failure instanceof Error && !/^The server refused this/.test(failure.message) ? failure.message : '';
    throw new ReportFailed(own || `Could not send the report (${status}).`);
  }
}
