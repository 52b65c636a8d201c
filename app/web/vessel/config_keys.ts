// The vessel's configuration: a flat set of text values, one table of keys with their defaults.
// The active vessel's values live in local storage under the keys' own names (the "root" keys),
// so every screen reads and writes them directly; the vessel sync carries them to the cloud.
//
//   vesselValue('lt_batt_low_v')              // "12.2" until someone changes it
//   setVesselValue('lt_unit', 'metric')       // stored, announced, pushed about 2 s later
//   useVesselValue('lt_vessel_name')          // a screen's view (use_vessel_value.ts)

import {emitSettingsUpdated} from '../base/events';
import {localStore} from '../base/storage';

/** Every key of a vessel's configuration with its default (all values are text). */
export const VEHICLE_DEFAULT_CONFIG = {
  lt_gateway_ip: '',
  lt_gateway_id: '',
  lt_unit: 'imperial',
  lt_temp_unit: '',
  lt_tz: '',
  lt_batt_type: 'flooded',
  lt_batt_system_v: '12',
  lt_batt_low_v: '12.2',
  lt_batt_crit_v: '11.8',
  lt_batt_normal_v: '12.6',
  lt_batt_charge_v: '13.6',
  lt_batt_over_v: '15.0',
  lt_shore_crit_low_v: '104',
  lt_shore_low_v: '114',
  lt_shore_normal_v: '120',
  lt_shore_high_v: '126',
  lt_shore_crit_high_v: '132',
  lt_vessel_name: 'New Boat',
  lt_vehicle_type: '',
  sh_notify_endpoints: '',
  sh_offline_hub_mins: '',
  sh_offline_device_mins: '',
  sh_outage_min_mins: '',
  sh_alerts_snoozed_until: '',
  sh_api_tokens: '',
  /** JSON with a time `ts`. */
  lt_vehicle_location: '',
  lt_anchor_watch: '',
  lt_security_zone: '',
  lt_presence_mode: '',
  lt_mode_alarms: '',
  lt_trip_route: '',
  lt_trip_library: '',
  lt_planner_settings: '',
  /** A JSON list of device objects, each with a text `id`. */
  lt_devices: '[]',
} as const satisfies Record<string, string>;

export type VehicleKey = keyof typeof VEHICLE_DEFAULT_CONFIG;

/** A vessel's values, one text per key. */
export type VehicleConfig = Record<VehicleKey, string>;

export const VEHICLE_KEYS = Object.keys(VEHICLE_DEFAULT_CONFIG) as readonly VehicleKey[];

/** Pushed only by a member who may change settings. */
export const RESTRICTED_VEHICLE_KEYS: ReadonlySet<VehicleKey> = new Set<VehicleKey>([
  'sh_notify_endpoints',
  'sh_api_tokens',
  'lt_anchor_watch',
  'lt_security_zone',
  'lt_devices',
  'lt_mode_alarms',
  // The saved routes and trips, and the route open for editing: the owner's plans, which a member
  // who may not change settings reads but never rewrites.
  'lt_trip_library',
  'lt_trip_route',
]);

/**
 * The vessel's name, kind, units, time zone and presence mode: its settings as much as the keys
 * above, so pushed only by a member who may change settings too (the cloud refuses the others).
 */
export const PROFILE_VEHICLE_KEYS: ReadonlySet<VehicleKey> = new Set<VehicleKey>([
  'lt_vessel_name',
  'lt_vehicle_type',
  'lt_unit',
  'lt_temp_unit',
  'lt_tz',
  'lt_presence_mode',
]);

/** Pushed only by a member who may change the hub's settings. */
export const COOWNER_VEHICLE_KEYS: ReadonlySet<VehicleKey> = new Set<VehicleKey>(['lt_mode_alarms']);

/** The member's own notification settings: they follow the device switch `lt_notif_sync`. */
export const PERSONAL_NOTIFY_KEYS: ReadonlySet<VehicleKey> = new Set<VehicleKey>([
  'sh_notify_endpoints',
  'sh_offline_hub_mins',
  'sh_offline_device_mins',
]);

/** The keys whose push asks the hub to read the vessel's watches again. */
export const HUB_WATCH_KEYS: ReadonlySet<VehicleKey> = new Set<VehicleKey>(['lt_anchor_watch', 'lt_security_zone']);

export const DEVICES_KEY = 'lt_devices' satisfies VehicleKey;
export const VESSEL_NAME_KEY = 'lt_vessel_name' satisfies VehicleKey;
export const VEHICLE_TYPE_KEY = 'lt_vehicle_type' satisfies VehicleKey;
export const LOCATION_KEY = 'lt_vehicle_location' satisfies VehicleKey;

export function isVehicleKey(key: string): key is VehicleKey {
  return Object.hasOwn(VEHICLE_DEFAULT_CONFIG, key);
}

/** A value as the vessel reads it: a text as it is, anything missing (or not a text) as the default. */
export function valueOrDefault(key: VehicleKey, value: unknown): string {
  return typeof value === 'string' ? value : VEHICLE_DEFAULT_CONFIG[key];
}

/** The active vessel's value of `key`: the stored text, or the default when there is none. */
export function vesselValue(key: VehicleKey): string {
  return valueOrDefault(key, localStore.text(key));
}

/** Every value of the active vessel, defaults filled in. */
export function readRootConfig(): VehicleConfig {
  const config = {} as VehicleConfig;
  for (const key of VEHICLE_KEYS) config[key] = vesselValue(key);
  return config;
}

/**
 * Changes a value of the active vessel and announces it: screens show it and the vessel sync
 * pushes it to the cloud. A demo vessel's change stays on this device.
 */
export function setVesselValue(key: VehicleKey, value: string): void {
  localStore.setText(key, value);
  emitSettingsUpdated();
}

/** Changes several values at once, with one announcement. */
export function setVesselValues(values: Partial<VehicleConfig>): void {
  for (const [key, value] of Object.entries(values)) {
    if (isVehicleKey(key) && typeof value === 'string') localStore.setText(key, value);
  }
  emitSettingsUpdated();
}
