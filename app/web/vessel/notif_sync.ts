// The device switch for the member's own notification settings (`lt_notif_sync`, on by default):
// while it is off those keys are neither pushed nor overwritten by the cloud, whose values wait in
// a shadow; turning it on again marks every vessel so that this device's values are pushed.

import {emitSettingsUpdatedFromCloud} from '../base/events';
import {isRecord} from '../base/json';
import {localStore} from '../base/storage';
import {isVehicleKey, PERSONAL_NOTIFY_KEYS, type VehicleKey} from './config_keys';
import {
  NOTIF_PUSH_PENDING_KEY,
  NOTIF_SHADOW_KEY,
  NOTIF_SYNC_KEY,
  readIdList,
  readVehiclesMap,
  removeFromIdList,
  writeIdList,
} from './vessel_keys';

export function isNotifSyncOn(): boolean {
  return localStore.text(NOTIF_SYNC_KEY) !== 'false';
}

export type PersonalValues = Partial<Record<VehicleKey, string>>;

/** The cloud's personal values of a vessel, kept while the switch is off. */
export function readNotifShadow(vid: string): PersonalValues | null {
  const entry = localStore.record(NOTIF_SHADOW_KEY)[vid];
  if (!isRecord(entry)) return null;
  const values: PersonalValues = {};
  for (const [key, value] of Object.entries(entry)) {
    if (isVehicleKey(key) && PERSONAL_NOTIFY_KEYS.has(key) && typeof value === 'string') values[key] = value;
  }
  return values;
}

export function writeNotifShadow(vid: string, values: PersonalValues): void {
  localStore.setJson(NOTIF_SHADOW_KEY, {...localStore.record(NOTIF_SHADOW_KEY), [vid]: values});
}

/** Copies the active vessel's shadow back into its root keys; false when there is none. */
export function restoreNotifShadow(vid: string): boolean {
  const shadow = readNotifShadow(vid);
  if (!shadow) return false;
  for (const [key, value] of Object.entries(shadow)) localStore.setText(key, value);
  emitSettingsUpdatedFromCloud();
  return true;
}

/** Whether the shadow of `vid` differs from this device's values (the screen may offer to restore it). */
export function notifShadowDiffers(vid: string): boolean {
  const shadow = readNotifShadow(vid);
  if (!shadow) return false;
  return Object.entries(shadow).some(([key, value]) => localStore.text(key) !== value);
}

/** Turns the switch on (every vessel's values wait to be pushed, the shadow goes) or off. */
export function setNotifSync(on: boolean): void {
  if (on) {
    localStore.setText(NOTIF_SYNC_KEY, 'true');
    writeIdList(NOTIF_PUSH_PENDING_KEY, Object.keys(readVehiclesMap()));
    localStore.remove(NOTIF_SHADOW_KEY);
  } else {
    localStore.setText(NOTIF_SYNC_KEY, 'false');
    localStore.remove(NOTIF_PUSH_PENDING_KEY);
  }
  emitSettingsUpdatedFromCloud();
}

export function hasPendingPersonalPush(vid: string): boolean {
  return readIdList(NOTIF_PUSH_PENDING_KEY).includes(vid);
}

export function clearPendingPersonalPush(vid: string): void {
  removeFromIdList(NOTIF_PUSH_PENDING_KEY, vid);
}
