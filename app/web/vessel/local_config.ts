// What this device would push, and the comparisons the vessel sync decides on: the local values a
// member may send, the keys changed against the base, and whether a cloud document differs from
// the local values or from the base.

import {asList, isRecord, type JsonRecord, parseJson} from '../base/json';
import {localStore} from '../base/storage';
import {
  COOWNER_VEHICLE_KEYS,
  PERSONAL_NOTIFY_KEYS,
  PROFILE_VEHICLE_KEYS,
  RESTRICTED_VEHICLE_KEYS,
  VEHICLE_DEFAULT_CONFIG,
  VEHICLE_KEYS,
  VESSEL_NAME_KEY,
  type VehicleConfig,
  type VehicleKey,
  valueOrDefault,
  vesselValue,
} from './config_keys';
import {sameJson} from './merge';
import {isNotifSyncOn} from './notif_sync';
import {can, currentStanding, type Standing} from './roles';
import {type ConfigBase, configRevOf} from './vessel_keys';

export type PartialConfig = Partial<Record<VehicleKey, string>>;

const NOTIFY_ENDPOINTS_KEY = 'sh_notify_endpoints' satisfies VehicleKey;

/**
 * The notification list a member who may only edit their own alert categories sends: the base's
 * list with the categories of their own entries taken from the local list, when that is the only
 * difference; null otherwise (nothing of the key is sent).
 */
export function ownCategoriesOnly(baseText: string, localText: string, uid: string): string | null {
  const base = parseJson(baseText === '' ? '[]' : baseText);
  const local = parseJson(localText === '' ? '[]' : localText);
  if (!Array.isArray(base) || !Array.isArray(local) || base.length !== local.length) return null;
  const localById = new Map<unknown, JsonRecord>();
  for (const entry of local) if (isRecord(entry)) localById.set(entry.id, entry);
  const result: unknown[] = [];
  let changed = false;
  for (const entry of base) {
    const mine = isRecord(entry) ? localById.get(entry.id) : undefined;
    if (!isRecord(entry) || !mine) return null;
    if (entry.memberUid === uid) {
      const {categories: _b, ...baseRest} = entry;
      const {categories, ...localRest} = mine;
      if (!sameJson(baseRest, localRest)) return null;
      if (!sameJson(entry.categories, categories)) changed = true;
      result.push({...entry, categories: asList(categories)});
    } else {
      if (!sameJson(entry, mine)) return null;
      result.push(entry);
    }
  }
  // Unchanged categories send the base's own text, so nothing counts as changed.
  return changed ? JSON.stringify(result) : baseText;
}

/**
 * Whether a member may push a key's own value: a member who may not change settings sends none
 * of the settings keys (their own alert categories aside, which go through `ownCategoriesOnly`).
 */
export function mayPushKey(key: VehicleKey, standing: Standing): boolean {
  if (COOWNER_VEHICLE_KEYS.has(key) && !can(standing, 'change_hub_settings')) return false;
  if (RESTRICTED_VEHICLE_KEYS.has(key) || PROFILE_VEHICLE_KEYS.has(key)) return can(standing, 'change_settings');
  return true;
}

/**
 * The active vessel's values this member may push: every key's value (or default) except the
 * personal keys while their sync is off, and the keys their role may not change.
 */
export function getLocalVehicleConfig(
  uid: string | null,
  base: ConfigBase | null,
  standing: Standing = currentStanding(),
): PartialConfig {
  const values: PartialConfig = {};
  const personalOff = !isNotifSyncOn();
  for (const key of VEHICLE_KEYS) {
    if (personalOff && PERSONAL_NOTIFY_KEYS.has(key)) continue;
    if (!mayPushKey(key, standing)) {
      if (key === NOTIFY_ENDPOINTS_KEY && uid && can(standing, 'edit_own_alert_categories')) {
        const baseText = base?.values[key] ?? VEHICLE_DEFAULT_CONFIG[key];
        const own = ownCategoriesOnly(baseText, vesselValue(key), uid);
        if (own !== null) values[key] = own;
      }
      continue;
    }
    values[key] = vesselValue(key);
  }
  return values;
}

/** The keys of `local` whose base value exists and differs. */
export function changedKeys(base: PartialConfig, local: PartialConfig): VehicleKey[] {
  return (Object.keys(local) as VehicleKey[]).filter((key) => {
    const before = base[key];
    return before !== undefined && before !== local[key];
  });
}

/** Some key present in both differs. */
export function cloudConfigDiffers(local: PartialConfig, cloud: JsonRecord): boolean {
  return VEHICLE_KEYS.some((key) => key in local && key in cloud && local[key] !== String(cloud[key]));
}

/** The cloud moved on from the base: another revision, or some key's value is not the base's. */
export function cloudDiffersFromBase(base: ConfigBase, cloud: JsonRecord): boolean {
  if (configRevOf(cloud) !== base.rev) return true;
  return VEHICLE_KEYS.some((key) => {
    const before = base.values[key];
    return before === undefined || before !== valueOrDefault(key, cloud[key]);
  });
}

/** Every value of a cloud document, defaults for what it lacks. */
export function cloudValues(cloud: JsonRecord): VehicleConfig {
  const values = {} as VehicleConfig;
  for (const key of VEHICLE_KEYS) values[key] = valueOrDefault(key, cloud[key]);
  return values;
}

function rootIsDefault(except: VehicleKey | null): boolean {
  return VEHICLE_KEYS.every((key) => {
    if (key === except) return true;
    const value = localStore.text(key);
    return value === null || value === VEHICLE_DEFAULT_CONFIG[key];
  });
}

/** Every root key is absent or at its default. */
export const isLocalVehicleConfigDefault = () => rootIsDefault(null);

/** The same, whatever the vessel is called. */
export const isLocalProfileFresh = () => rootIsDefault(VESSEL_NAME_KEY);
