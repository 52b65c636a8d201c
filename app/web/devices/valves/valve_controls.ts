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

/** At start a configured gateway turns both on; later each follows its key alone. */
export function pollingSwitches(device: Record<string, unknown>, atStart: boolean): PollingSwitches {
  const configured =
    atStart && (vesselValue('lt_gateway_id').trim() !== '' || typeof device.linktapDeviceId === 'string');
  return {
    local: isNativeBuild && (localStore.text(LOCAL_POLLING_KEY) === 'true' || configured),
    cloud: localStore.text(CLOUD_POLLING_KEY) === 'true' || configured,
  };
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
