// The valve card's settings read from storage: the polling switches and interval, the vessel's unit,
// and whether the signed-in member's push destination takes a category.

import {isRecord} from '../../base/json';
import {DATA_OWNER_KEY, localStore} from '../../base/storage';
import {isNativeBuild} from '../../platform/build_flags';
import {vesselValue} from '../../vessel/config_keys';

export const LOCAL_POLLING_KEY = 'lt_is_local_polling';
export const CLOUD_POLLING_KEY = 'lt_is_cloud_polling';

export interface PollingSwitches {
  local: boolean;
  cloud: boolean;
}

const gatewayConfigured = (device: Record<string, unknown>) =>
  vesselValue('lt_gateway_id').trim() !== '' || typeof device.linktapDeviceId === 'string';

/**
 * A switch follows its stored key; while a key was never stored (a valve set up on another device)
 * a configured gateway turns it on, so that an unrelated change does not silently stop reading the
 * valve.
 */
export function pollingSwitches(device: Record<string, unknown>): PollingSwitches {
  const configured = gatewayConfigured(device);
  const follow = (key: string) => {
    const stored = localStore.text(key);
    return stored === null ? configured : stored === 'true';
  };
  return {local: isNativeBuild && follow(LOCAL_POLLING_KEY), cloud: follow(CLOUD_POLLING_KEY)};
}

/**
 * The switches as a valve page starts: with a gateway configured both are on, a switch turned off
 * before included, and that is stored, so that the switches shown and the page's reads agree.
 */
export function startPollingSwitches(device: Record<string, unknown>): PollingSwitches {
  if (gatewayConfigured(device)) {
    for (const key of [LOCAL_POLLING_KEY, CLOUD_POLLING_KEY]) {
      if (localStore.text(key) !== 'true') localStore.setText(key, 'true');
    }
  }
  return pollingSwitches(device);
}

export function pollIntervalSecs(local: boolean): number {
  return local && vesselValue('lt_gateway_ip').trim() !== '' ? 5 : 31;
}

export const refreshLine = (secs: number, local: boolean) =>
  `Data refreshed every ${local && secs === 5 ? '5s (local)' : '31s (cloud)'}`;

/** The member's push destination on this vessel takes `category`. */
export function memberNotifies(category: string): boolean {
  const owner = localStore.text(DATA_OWNER_KEY);
  if (!owner) return false;
  let list: unknown;
  try {
    list = JSON.parse(vesselValue('sh_notify_endpoints') || '[]');
  } catch {
    return false;
  }
  if (!Array.isArray(list)) return false;
  return list.some(
    (entry) =>
      isRecord(entry) &&
      entry.channel === 'push' &&
      (entry.memberUid === owner || entry.address === owner) &&
      Array.isArray(entry.categories) &&
      entry.categories.includes(category),
  );
}
