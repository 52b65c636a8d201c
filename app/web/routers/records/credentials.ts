// A router's admin sign-in: kept on this device for the router panel, with a copy in the cloud for
// the vessel's co-owners, so that another co-owner's device can manage the router too. The cloud
// calls never fail their caller.

import {asRecord, isRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import {callCloud, idTokenOf, type RouterCloudOptions, vesselDeviceQuery, vesselOf} from '../cloud_calls';
import type {RouterCredentials} from '../drivers/driver';

const NETCRED_PATH = '/api/netcred';

export const credentialsKey = (deviceId: string) => `net_cred_${deviceId}`;

function storedCredentials(deviceId: string): RouterCredentials | null {
  const stored = localStore.json(credentialsKey(deviceId));
  if (!isRecord(stored)) return null;
  const username = typeof stored.username === 'string' ? stored.username : '';
  const password = typeof stored.password === 'string' ? stored.password : '';
  return username === '' && password === '' ? null : {username, password};
}

function storeCredentials(deviceId: string, credentials: RouterCredentials): void {
  if (credentials.username === '' && credentials.password === '') localStore.remove(credentialsKey(deviceId));
  else localStore.setJson(credentialsKey(deviceId), {username: credentials.username, password: credentials.password});
}

/** Keeps the sign-in here and in the cloud; true when the cloud took its copy. */
export async function saveRouterCredentials(
  deviceId: string,
  credentials: RouterCredentials,
  options: RouterCloudOptions = {},
): Promise<boolean> {
  storeCredentials(deviceId, credentials);
  const vid = vesselOf(options);
  const token = vid === null ? null : await idTokenOf(options);
  if (vid === null || !token) return false;
  try {
    const reply = await callCloud(
      NETCRED_PATH,
      {method: 'POST', body: {vid, deviceId, username: credentials.username, password: credentials.password}, token},
      options,
    );
    return reply.ok;
  } catch {
    return false;
  }
}

/** The sign-in of this device, else the cloud's copy (kept here from then on), else what is here. */
export async function resolveRouterCredentials(
  deviceId: string,
  options: RouterCloudOptions = {},
): Promise<RouterCredentials | null> {
  const local = storedCredentials(deviceId);
  if (local?.password) return local;
  const vid = vesselOf(options);
  const token = vid === null ? null : await idTokenOf(options);
  if (vid === null || !token) return local;
  try {
    const reply = await callCloud(
      `${NETCRED_PATH}${vesselDeviceQuery(vid, deviceId)}`,
      {method: 'GET', token},
      options,
    );
    const body = asRecord(reply.body);
    if (reply.ok && typeof body.password === 'string') {
      const found = {username: typeof body.username === 'string' ? body.username : '', password: body.password};
      storeCredentials(deviceId, found);
      return found;
    }
  } catch {
    // The cloud is out of reach: what this device has.
  }
  return local;
}

/** Forgets the sign-in here and in the cloud. */
export async function forgetRouterCredentials(deviceId: string, options: RouterCloudOptions = {}): Promise<void> {
  localStore.remove(credentialsKey(deviceId));
  const vid = vesselOf(options);
  const token = vid === null ? null : await idTokenOf(options);
  if (vid === null || !token) return;
  try {
    await callCloud(`${NETCRED_PATH}${vesselDeviceQuery(vid, deviceId)}`, {method: 'DELETE', token}, options);
  } catch {
    // Best effort: the local copy is gone.
  }
}
