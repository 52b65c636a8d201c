// Changing the vessel's device password: the new password goes into the cloud's custody first,
// then onto every Shelly device that has an address and an id (each signing in with the current
// password), and becomes the cached one. Custody first, because a switch to another vessel and
// back fetches the password from the cloud: were it still the old one, every updated device
// would refuse it.

import type {JsonRecord} from '../../base/json';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {deviceLocalHost, setDeviceAuth} from '../shelly/shelly_rpc';
import {cacheDevicePassword, storeDevicePassword} from './vessel_secrets';

export const CUSTODY_FAILED =
  'The new password could not be saved with the vessel in the cloud, so no device was changed — check your connection and try again.';

export const passwordUpdated = (n: number) => `✓ Password updated on ${n} ${n === 1 ? 'device' : 'devices'}.`;
export const PASSWORD_SAVED_NO_DEVICES = '✓ Password saved (no reachable Shelly devices to update).';
export const partiallyUpdated = (names: readonly string[]) =>
  `Saved, but ${names.length} device(s) did NOT update: ${names.join(', ')}. Sleeping sensors update on next wake; otherwise re-secure them from the device panel (a factory reset + re-pair may be needed).`;

export interface PasswordChangeResult {
  ok: boolean;
  line: string;
  updated: number;
  failed: string[];
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

export async function changeDevicePassword(
  vid: string,
  devices: readonly JsonRecord[],
  currentPassword: string | null,
  newPassword: string,
  options: CloudCallOptions = {},
): Promise<PasswordChangeResult> {
  if (!(await storeDevicePassword(vid, newPassword, {cacheLocally: false}, options))) {
    return {ok: false, line: CUSTODY_FAILED, updated: 0, failed: []};
  }
  const targets = devices.filter(
    (d) => d.type === 'shelly_sensor' && text(d.shellyDeviceId) !== '' && deviceLocalHost(d) !== '',
  );
  // All at once: a sleeping sensor takes its whole time-out to fail.
  const outcomes = await Promise.all(
    targets.map(async (device) => {
      const host = deviceLocalHost(device);
      try {
        await setDeviceAuth(host, text(device.shellyDeviceId), newPassword, currentPassword);
        return null;
      } catch {
        return text(device.name) || text(device.shellyDeviceId) || host;
      }
    }),
  );
  const failed = outcomes.filter((name): name is string => name !== null);
  const updated = outcomes.length - failed.length;
  cacheDevicePassword(vid, newPassword);
  if (targets.length === 0) return {ok: true, line: PASSWORD_SAVED_NO_DEVICES, updated, failed};
  if (failed.length > 0) return {ok: false, line: partiallyUpdated(failed), updated, failed};
  return {ok: true, line: passwordUpdated(updated), updated, failed};
}
