// The per-router management key that opens the agent's management door: fetched from the cloud for
// the signed-in member, kept on this device for the account, never shown.

import {asRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import {callCloud, idTokenOf, type RouterCloudOptions, vesselDeviceQuery, vesselOf} from '../cloud_calls';
import {CLOUD_MGMT_KEY_PATH} from './agent_paths';

export const MGMT_KEY_TEXTS = {
  noVessel: 'No active vessel.',
  signIn: 'Sign in to manage this router.',
  refused: (status: number) => `Could not get this router's management key (HTTP ${status}).`,
  noKey: 'The server did not return a management key.',
} as const;

export const mgmtKeyStorageKey = (vid: string, deviceId: string) => `lt_hublite_key_${vid}_${deviceId}`;

/** The router's management key: the stored one unless `force`; rejects with a sentence. */
export async function hubLiteMgmtKey(
  deviceId: string,
  options: RouterCloudOptions = {},
  force = false,
): Promise<string> {
  const vid = vesselOf(options);
  if (vid === null) throw new Error(MGMT_KEY_TEXTS.noVessel);
  const storageKey = mgmtKeyStorageKey(vid, deviceId);
  if (!force) {
    const stored = localStore.text(storageKey);
    if (stored) return stored;
  }
  const token = await idTokenOf(options);
  if (!token) throw new Error(MGMT_KEY_TEXTS.signIn);
  const reply = await callCloud(
    `${CLOUD_MGMT_KEY_PATH}${vesselDeviceQuery(vid, deviceId)}`,
    {method: 'GET', token},
    options,
  );
  if (!reply.ok) throw new Error(MGMT_KEY_TEXTS.refused(reply.status));
  const key = asRecord(reply.body).key;
  if (typeof key !== 'string' || key === '') throw new Error(MGMT_KEY_TEXTS.noKey);
  localStore.setText(storageKey, key);
  return key;
}

export function forgetHubLiteMgmtKey(vid: string, deviceId: string): void {
  localStore.remove(mgmtKeyStorageKey(vid, deviceId));
}
