// This member's key for the vessel's hub: fetched from the cloud once and kept on this device (for
// the tab only on a page the hub serves), fetched afresh after the hub refuses it, rotated, and
// handed to the hub again by the cloud after the crew changed.

import {asRecord, asText, parseJson} from '../base/json';
import {localStore, sessionStore} from '../base/storage';
import {type CloudCallOptions, type CloudOutcome, cloudCall} from '../cloud/cloud_call';
import {isHubServed} from '../platform/hosts';
import {readActiveVehicleId} from '../vessel/vessel_keys';

/** The vessel the key is for; the active one by default. */
export type KeyOptions = CloudCallOptions & {vid?: string};

export const hubKeyKey = (vid: string) => `lt_hub_key_${vid}`;

export const NO_ACTIVE_VESSEL = 'No active vessel.';
export const SIGN_IN_FOR_KEY = 'Sign in to manage this vessel’s hub.';
export const keyFetchFailed = (status: number) => `Could not get this account’s hub key (HTTP ${status}).`;
export const NO_KEY_RETURNED = 'The server did not return a hub key.';

// A page the hub serves keeps the key for the tab only.
const keyStore = () => (isHubServed() ? sessionStore : localStore);

export function forgetHubKey(vid: string): void {
  keyStore().remove(hubKeyKey(vid));
}

/** This member's key for the vessel: the stored one unless `force`, else a fresh one from the cloud. */
export async function myHubKey(opts: KeyOptions = {}, force = false): Promise<string> {
  const vid = opts.vid ?? readActiveVehicleId();
  if (!vid) throw new Error(NO_ACTIVE_VESSEL);
  if (!force) {
    const stored = keyStore().text(hubKeyKey(vid));
    if (stored) return stored;
  }
  const answer = await cloudCall(`/api/hub/key?vid=${encodeURIComponent(vid)}`, {method: 'GET', auth: 'member'}, opts);
  const reply = answered(answer, SIGN_IN_FOR_KEY);
  if (!reply.ok) throw new Error(keyFetchFailed(reply.status));
  const key = asText(asRecord(parseJson(reply.text)).key);
  if (!key) throw new Error(NO_KEY_RETURNED);
  keyStore().setText(hubKeyKey(vid), key);
  return key;
}

export const SIGN_IN_TO_ROTATE = 'Sign in to rotate your hub key.';
export const rotateFailed = (status: number) => `Could not rotate your hub key (HTTP ${status}).`;
export const NO_NEW_KEY = 'The server did not return a new hub key.';

/** Replaces this member's key; `pushed` when the cloud already handed the new one to the hub. */
export async function rotateMyHubKey(opts: KeyOptions = {}): Promise<{pushed: boolean}> {
  const vid = opts.vid ?? readActiveVehicleId();
  if (!vid) throw new Error(NO_ACTIVE_VESSEL);
  const answer = answered(
    await cloudCall('/api/hub/key/rotate', {method: 'POST', body: {vid}, auth: 'member'}, opts),
    SIGN_IN_TO_ROTATE,
    true,
  );
  const body = asRecord(parseJson(answer.text));
  if (!answer.ok) {
    const error = asText(body.error);
    if (body.reason === 'online_app_only' && error) throw new Error(error);
    throw new Error(rotateFailed(answer.status));
  }
  const key = asText(body.key);
  if (!key) throw new Error(NO_NEW_KEY);
  keyStore().setText(hubKeyKey(vid), key);
  return {pushed: body.pushed === true};
}

/**
 * The cloud's answer, whatever its status; signed out, the sentence (or, unless `anyFailure`, the
 * session's own failure); no answer, the failure of the request.
 */
function answered<Answer>(outcome: CloudOutcome<Answer>, signedOut: string, anyFailure = false) {
  if (outcome.kind === 'signed-out') {
    if ('failure' in outcome && !anyFailure) throw outcome.failure;
    throw new Error(signedOut);
  }
  if (outcome.kind === 'no-answer') throw outcome.reason;
  return outcome;
}

/** The member keys stored on this device, by vessel. */
export function storedHubKeys(): {vid: string; key: string}[] {
  const store = keyStore();
  return store
    .keys()
    .filter((name) => name.startsWith('lt_hub_key_'))
    .flatMap((name) => {
      const key = store.text(name);
      return key ? [{vid: name.slice('lt_hub_key_'.length), key}] : [];
    });
}
