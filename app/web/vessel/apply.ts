// Bringing a cloud document of the active vessel into the root keys: each key merged three ways
// against the base (the cloud's version wins a conflict), the personal notification keys left
// alone while their sync is off or waiting to be pushed, the keys this member may not push taken
// as the cloud has them, and the base moved forward to the document. A document older than the base changes nothing.

import {emitSettingsUpdatedFromCloud} from '../base/events';
import type {JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import {LOCATION_KEY, PERSONAL_NOTIFY_KEYS, VEHICLE_KEYS, type VehicleKey, valueOrDefault} from './config_keys';
import {cloudValues, mayPushKey} from './local_config';
import {announceStoredLocation} from './location';
import {mergeKey} from './merge';
import {hasPendingPersonalPush, isNotifSyncOn, type PersonalValues, writeNotifShadow} from './notif_sync';
import {currentStanding} from './roles';
import {ACTIVE_VESSEL_CHANGED} from './texts';
import {migrateRootThresholds} from './thresholds';
import {copyRootToActiveVehicle} from './vehicle_manager';
import {configRevOf, isDemoVessel, readActiveVehicleId, readBase, writeBase} from './vessel_keys';

/** Keys a member sends parts of without the right to change them all: their own alert categories. */
const OWN_PARTS_KEYS: ReadonlySet<VehicleKey> = new Set<VehicleKey>(['sh_notify_endpoints']);

/** Merges the cloud document of vessel `vid` (the active one) into the root keys; answers the keys in conflict. */
export function applyCloudVehicleConfig(cloud: JsonRecord, vid: string = readActiveVehicleId()): VehicleKey[] {
  if (vid === '' || vid !== readActiveVehicleId()) throw new Error(ACTIVE_VESSEL_CHANGED);
  const base = readBase(vid);
  const rev = configRevOf(cloud);
  if (base && base.rev > rev) return [];
  const syncOn = isNotifSyncOn();
  if (!syncOn) {
    const shadow: PersonalValues = {};
    for (const key of PERSONAL_NOTIFY_KEYS) shadow[key] = valueOrDefault(key, cloud[key]);
    writeNotifShadow(vid, shadow);
  }
  const personalWaits = !syncOn || hasPendingPersonalPush(vid);
  const demo = isDemoVessel(vid);
  const standing = currentStanding();
  const conflicts: VehicleKey[] = [];
  const locationBefore = localStore.text(LOCATION_KEY);
  for (const key of VEHICLE_KEYS) {
    const personal = PERSONAL_NOTIFY_KEYS.has(key);
    if (personal && personalWaits) continue;
    const local = localStore.text(key);
    const inCloud = typeof cloud[key] === 'string';
    if (!inCloud && local !== null && (demo || personal)) continue;
    const cloudValue = valueOrDefault(key, cloud[key]);
    const before = base?.values[key];
    // A key this member may not push is the cloud's: a change made here could never leave this
    // device, and a watch shown off here while it is armed for everyone else is worse than none.
    const theirs = !mayPushKey(key, standing) && !OWN_PARTS_KEYS.has(key);
    if (before === undefined || theirs) {
      localStore.setText(key, cloudValue);
      continue;
    }
    const merged = mergeKey(key, before, valueOrDefault(key, local), cloudValue);
    if (merged.conflict) conflicts.push(key);
    localStore.setText(key, merged.value);
  }
  writeBase(vid, {rev, values: cloudValues(cloud)});
  migrateRootThresholds(vid);
  copyRootToActiveVehicle();
  emitSettingsUpdatedFromCloud();
  // A position another device reported reaches the watches as any other does.
  if (localStore.text(LOCATION_KEY) !== locationBefore) announceStoredLocation();
  return conflicts;
}
