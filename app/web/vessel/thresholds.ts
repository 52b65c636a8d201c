// Battery and shore-power thresholds still at an old default move to today's default, once per
// vessel: a vessel is marked when it was migrated (or made with today's defaults), and never
// migrated again, so a member who later chooses an old default's value keeps it.

import {emitSettingsUpdated} from '../base/events';
import type {JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import type {VehicleKey} from './config_keys';
import {
  addToIdList,
  readActiveVehicleId,
  readIdList,
  readVehiclesMap,
  THRESHOLDS_MIGRATED_KEY,
  THRESHOLDS_MIGRATED_VESSELS_KEY,
  writeIdList,
  writeVehiclesMap,
} from './vessel_keys';

/** Each threshold's old default and the default that replaced it. */
export const THRESHOLD_MIGRATIONS: readonly (readonly [VehicleKey, string, string])[] = [
  ['lt_batt_low_v', '11.9', '12.2'],
  ['lt_batt_crit_v', '11.5', '11.8'],
  ['lt_batt_charge_v', '13.2', '13.6'],
  ['lt_batt_over_v', '15.5', '15.0'],
  ['lt_shore_crit_low_v', '95', '104'],
  ['lt_shore_low_v', '100', '114'],
  ['lt_shore_high_v', '128', '126'],
  ['lt_shore_crit_high_v', '135', '132'],
];

export function isThresholdsMigrated(vid: string): boolean {
  return readIdList(THRESHOLDS_MIGRATED_VESSELS_KEY).includes(vid);
}

/** The values with every old default replaced; null when nothing changed. */
function migrated(read: (key: VehicleKey) => unknown): Partial<Record<VehicleKey, string>> | null {
  const changes: Partial<Record<VehicleKey, string>> = {};
  for (const [key, old, next] of THRESHOLD_MIGRATIONS) if (read(key) === old) changes[key] = next;
  return Object.keys(changes).length > 0 ? changes : null;
}

/**
 * Migrates the active vessel's root keys unless `vid` was migrated before, and marks it. Answers
 * whether a value changed (the caller announces it).
 */
export function migrateRootThresholds(vid: string): boolean {
  if (vid === '' || isThresholdsMigrated(vid)) return false;
  addToIdList(THRESHOLDS_MIGRATED_VESSELS_KEY, vid);
  const changes = migrated((key) => localStore.text(key));
  if (!changes) return false;
  for (const [key, value] of Object.entries(changes)) localStore.setText(key, value);
  return true;
}

/**
 * The pass over every stored vessel, run once at start (marked by `lt_thresholds_migrated_v2`):
 * the active vessel's root keys and the other vessels' copies. A change is announced and pushed.
 */
export function migrateThresholdsOnce(): boolean {
  if (localStore.text(THRESHOLDS_MIGRATED_KEY) === 'true') return false;
  const active = readActiveVehicleId();
  // Nothing stored yet: no marker either, since an account's key on a device nobody has signed in
  // to would count as another account's data at the first sign-in. Vessels that come later are
  // migrated one by one when applied.
  if (active === '' && Object.keys(readVehiclesMap()).length === 0) return false;
  let changed = active !== '' && migrateRootThresholds(active);
  const map = readVehiclesMap();
  const done = new Set(readIdList(THRESHOLDS_MIGRATED_VESSELS_KEY));
  let mapChanged = false;
  for (const [vid, entry] of Object.entries(map)) {
    if (done.has(vid)) continue;
    done.add(vid);
    const changes = vid === active ? null : migrated((key) => entry.config[key]);
    if (changes) {
      map[vid] = {...entry, config: {...entry.config, ...(changes as JsonRecord)}};
      mapChanged = true;
    }
  }
  if (active !== '' && map[active]) {
    map[active] = {...map[active], config: {...map[active].config, ...rootThresholds()}};
    mapChanged ||= changed;
  }
  writeIdList(THRESHOLDS_MIGRATED_VESSELS_KEY, [...done]);
  if (mapChanged) writeVehiclesMap(map);
  localStore.setText(THRESHOLDS_MIGRATED_KEY, 'true');
  changed ||= mapChanged;
  if (changed) emitSettingsUpdated();
  return changed;
}

function rootThresholds(): JsonRecord {
  const values: JsonRecord = {};
  for (const [key] of THRESHOLD_MIGRATIONS) {
    const value = localStore.text(key);
    if (value !== null) values[key] = value;
  }
  return values;
}
