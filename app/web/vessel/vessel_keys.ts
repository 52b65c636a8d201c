// The local storage of the vessel model: the map of every vessel known on this device, the active
// id, the tombstones of vessels removed here, the creations not yet confirmed by the cloud, and
// each vessel's base (the last cloud version this device saw). Unreadable JSON reads as empty.

import {isRecord, type JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import type {VehicleKey} from './config_keys';

export const VEHICLES_KEY = 'lt_vehicles';
export const ACTIVE_VEHICLE_KEY = 'lt_active_vehicle_id';
export const DELETED_VEHICLES_KEY = 'lt_deleted_vehicles';
export const PENDING_CREATES_KEY = 'lt_pending_creates';
export const NOTIF_SYNC_KEY = 'lt_notif_sync';
export const NOTIF_SHADOW_KEY = 'lt_notif_shadow';
export const NOTIF_PUSH_PENDING_KEY = 'lt_notif_push_pending';
export const THRESHOLDS_MIGRATED_KEY = 'lt_thresholds_migrated_v2';
/** The vessels whose thresholds were migrated here: each is migrated once, never again. */
export const THRESHOLDS_MIGRATED_VESSELS_KEY = 'lt_thresholds_migrated_vids';
export const baseKey = (vid: string) => `lt_cfg_base_${vid}`;

/** A vessel as this device keeps it. `config` may hold more than the configuration keys. */
export interface StoredVehicle {
  id: string;
  config: JsonRecord;
  kind?: unknown;
}

export type VehiclesMap = Record<string, StoredVehicle>;

const isFacility = (entry: JsonRecord) => entry.kind === 'facility' || asConfig(entry.config).kind === 'facility';
const asConfig = (value: unknown): JsonRecord => (isRecord(value) ? value : {});

/** Every vessel known here, facilities left out. */
export function readVehiclesMap(): VehiclesMap {
  const map: VehiclesMap = {};
  for (const [id, entry] of Object.entries(localStore.record(VEHICLES_KEY))) {
    if (!isRecord(entry) || isFacility(entry)) continue;
    map[id] = {...entry, id, config: asConfig(entry.config)};
  }
  return map;
}

/** Stores the map; the facilities stored beside the vessels stay as they were. */
export function writeVehiclesMap(map: VehiclesMap): void {
  const kept: JsonRecord = {};
  for (const [id, entry] of Object.entries(localStore.record(VEHICLES_KEY))) {
    if (isRecord(entry) && isFacility(entry) && !(id in map)) kept[id] = entry;
  }
  localStore.setJson(VEHICLES_KEY, {...kept, ...map});
}

/** A stored vessel's name, or its id when it has none. */
export function storedVesselName(vehicles: VehiclesMap, vid: string): string {
  const name = vehicles[vid]?.config.lt_vessel_name;
  return typeof name === 'string' && name !== '' ? name : vid;
}

/** "" when no vessel is active. */
export function readActiveVehicleId(): string {
  return localStore.text(ACTIVE_VEHICLE_KEY) ?? '';
}

export function writeActiveVehicleId(vid: string): void {
  if (vid === '') localStore.remove(ACTIVE_VEHICLE_KEY);
  else localStore.setText(ACTIVE_VEHICLE_KEY, vid);
}

/** A stored list of vessel ids; texts only. */
export function readIdList(key: string): string[] {
  return localStore.list(key).filter((id): id is string => typeof id === 'string');
}

export function writeIdList(key: string, ids: readonly string[]): void {
  localStore.setJson(key, [...new Set(ids)]);
}

export function addToIdList(key: string, id: string): boolean {
  const ids = readIdList(key);
  if (ids.includes(id)) return false;
  writeIdList(key, [...ids, id]);
  return true;
}

export function removeFromIdList(key: string, id: string): boolean {
  const ids = readIdList(key);
  if (!ids.includes(id)) return false;
  writeIdList(
    key,
    ids.filter((other) => other !== id),
  );
  return true;
}

export const readTombstones = () => readIdList(DELETED_VEHICLES_KEY);
export const isTombstoned = (vid: string) => readTombstones().includes(vid);

/** The last cloud version of a vessel this device saw: its revision and every key's value. */
export interface ConfigBase {
  rev: number;
  values: Partial<Record<VehicleKey, string>>;
}

function isRev(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0;
}

/** The base of a vessel; null when there is none or it cannot be read. */
export function readBase(vid: string): ConfigBase | null {
  const stored = localStore.json(baseKey(vid));
  if (!isRecord(stored) || !isRev(stored.rev) || !isRecord(stored.values)) return null;
  const values: Partial<Record<VehicleKey, string>> = {};
  for (const [key, value] of Object.entries(stored.values)) {
    if (typeof value === 'string') values[key as VehicleKey] = value;
  }
  return {rev: stored.rev, values};
}

export function writeBase(vid: string, base: ConfigBase): void {
  localStore.setJson(baseKey(vid), base);
}

export function removeBase(vid: string): void {
  localStore.remove(baseKey(vid));
}

/** A cloud document's revision: a whole number, else 0. */
export function configRevOf(doc: JsonRecord | undefined): number {
  const rev = doc?.configRev;
  return isRev(rev) ? rev : 0;
}

/** The shared demo vessel: read-only, never pushed, created, deleted or asked for its secrets. */
export const DEMO_VEHICLE_ID = 'demo-vehicle';

export function isDemoVessel(vid: string | null | undefined): boolean {
  return vid === DEMO_VEHICLE_ID;
}
