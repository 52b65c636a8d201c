// The vessels on this device and the active one: making, adding, switching and deleting vessels,
// the active vessel's device list, and the creations the cloud has not confirmed yet. The active
// vessel's values live in the root keys; each vessel's copy lives in `lt_vehicles`. Every write
// here is announced as coming from the sync (so it is not pushed back), except a change of the
// device list, which is the user's and is pushed.

import {emitSettingsUpdated, emitSettingsUpdatedFromCloud, emitWindowEvent, onWindowEvent} from '../base/events';
import {isRecord, type JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import {secureRandom} from '../cloud/secure_random';
import {
  DEVICES_KEY,
  readRootConfig,
  VEHICLE_DEFAULT_CONFIG,
  VEHICLE_KEYS,
  VEHICLE_TYPE_KEY,
  VESSEL_NAME_KEY,
  type VehicleConfig,
  valueOrDefault,
} from './config_keys';
import {IS_OWNER_KEY, MY_ROLE_KEY} from './roles';
import {CANNOT_DELETE_LAST, VESSEL_NOT_FOUND} from './texts';
import {
  addToIdList,
  DELETED_VEHICLES_KEY,
  isDemoVessel,
  PENDING_CREATES_KEY,
  readActiveVehicleId,
  readIdList,
  readVehiclesMap,
  removeBase,
  removeFromIdList,
  THRESHOLDS_MIGRATED_VESSELS_KEY,
  type VehiclesMap,
  writeActiveVehicleId,
  writeVehiclesMap,
} from './vessel_keys';
import {inBackground, vesselServices} from './vessel_services';

export const generateVehicleId = () => `v_${secureRandom.randomString(9)}`;

export const getVehiclesMap = readVehiclesMap;

export const getActiveVehicleId = readActiveVehicleId;

/** A vessel's stored values as the vessel reads them: texts as stored, the rest default. */
export function configWithDefaults(config: JsonRecord): VehicleConfig {
  const values = {} as VehicleConfig;
  for (const key of VEHICLE_KEYS) values[key] = valueOrDefault(key, config[key]);
  return values;
}

function defaultConfig(): VehicleConfig {
  return {...VEHICLE_DEFAULT_CONFIG};
}

/** Writes a vessel's values into the root keys; an empty or missing value takes the default. */
export function writeRoot(config: JsonRecord): void {
  for (const key of VEHICLE_KEYS) {
    const value = config[key];
    localStore.setText(key, typeof value === 'string' && value !== '' ? value : VEHICLE_DEFAULT_CONFIG[key]);
  }
}

/** The role of the vessel that was active no longer counts; the sync reads the new one. */
function forgetStanding(): void {
  if (localStore.text(MY_ROLE_KEY) === null && localStore.text(IS_OWNER_KEY) === null) return;
  localStore.remove(MY_ROLE_KEY);
  localStore.remove(IS_OWNER_KEY);
  emitWindowEvent('role_updated');
}

/** Makes `vid` active; a cached device password of another vessel is forgotten. */
function activate(vid: string): void {
  if (readActiveVehicleId() !== vid) forgetStanding();
  writeActiveVehicleId(vid);
  if (vid !== '') vesselServices().clearDevicePasswordCacheIfNot(vid);
}

/** A new vessel's values need no threshold migration: they hold today's defaults. */
function markMigrated(vid: string): void {
  addToIdList(THRESHOLDS_MIGRATED_VESSELS_KEY, vid);
}

/** Copies the root values into the active vessel's stored copy, unannounced; false without one. */
export function copyRootToActiveVehicle(): boolean {
  const vid = readActiveVehicleId();
  if (vid === '') return false;
  const map = readVehiclesMap();
  const entry = map[vid] ?? {id: vid, config: {}};
  map[vid] = {...entry, config: {...entry.config, ...readRootConfig()}};
  writeVehiclesMap(map);
  return true;
}

/** Copies the root values into the active vessel's stored copy, making the entry when missing. */
export function syncRootToActiveVehicle(): void {
  if (copyRootToActiveVehicle()) emitSettingsUpdatedFromCloud();
}

/** The first vessel of this device, made from the root values: active, and to be created in the cloud. */
export function createLocalVehicle(name = 'My First Boat', type = ''): string {
  copyRootToActiveVehicle();
  const vid = generateVehicleId();
  const config: VehicleConfig = {...readRootConfig(), [VESSEL_NAME_KEY]: name, [VEHICLE_TYPE_KEY]: type};
  localStore.setText(VESSEL_NAME_KEY, name);
  localStore.setText(VEHICLE_TYPE_KEY, type);
  const password = generateShellyPassword();
  const map = readVehiclesMap();
  map[vid] = {id: vid, config};
  writeVehiclesMap(map);
  activate(vid);
  markMigrated(vid);
  markPendingCreate(vid);
  // Marked first: the password's custody waits for the cloud to hold the vessel.
  inBackground('storing the device password', () =>
    vesselServices().storeDevicePassword(vid, password, {cacheLocally: true}),
  );
  emitSettingsUpdatedFromCloud();
  return vid;
}

/** A further vessel with the defaults and its names; the active vessel stays. */
export function addNewVehicle(name = 'New Boat', type = ''): string {
  const vid = generateVehicleId();
  const password = generateShellyPassword();
  const map = readVehiclesMap();
  map[vid] = {id: vid, config: {...defaultConfig(), [VESSEL_NAME_KEY]: name, [VEHICLE_TYPE_KEY]: type}};
  writeVehiclesMap(map);
  markMigrated(vid);
  markPendingCreate(vid);
  inBackground('storing the device password', () =>
    vesselServices().storeDevicePassword(vid, password, {cacheLocally: false}),
  );
  emitSettingsUpdatedFromCloud();
  return vid;
}

/** Makes another vessel active: the root values go to the old one's copy, the new one's come in. */
export function switchVehicle(vid: string): void {
  if (!(vid in readVehiclesMap())) throw new Error(VESSEL_NOT_FOUND);
  copyRootToActiveVehicle();
  const target = readVehiclesMap()[vid];
  writeRoot(target?.config ?? {});
  activate(vid);
  emitSettingsUpdatedFromCloud();
}

/** Removes a vessel from this device and tombstones it; another takes over when it was active. */
export function deleteVehicle(vid: string): void {
  const map = readVehiclesMap();
  if (Object.keys(map).length < 2) throw new Error(CANNOT_DELETE_LAST);
  removeVehicleFromDevice(vid, map);
}

/**
 * Removes a vessel from the map with a tombstone; when it was active, the first remaining vessel
 * becomes active with its values in the root keys, or no vessel is active.
 */
export function removeVehicleFromDevice(vid: string, map: VehiclesMap = readVehiclesMap()): void {
  const wasActive = readActiveVehicleId() === vid;
  delete map[vid];
  writeVehiclesMap(map);
  // Its sync base goes with it: a base left behind would be merged against if it came back.
  removeBase(vid);
  addToIdList(DELETED_VEHICLES_KEY, vid);
  unmarkPendingCreate(vid);
  if (wasActive) {
    const next = Object.values(map)[0];
    if (next) {
      writeRoot(next.config);
      activate(next.id);
    } else {
      activate('');
    }
  }
  emitSettingsUpdatedFromCloud();
}

/**
 * Forgets vessels the cloud no longer lists for the user (deleted elsewhere, or the user left),
 * without tombstones; when the active one goes, the first remaining becomes active, or none.
 */
export function forgetVehicles(vids: readonly string[]): void {
  if (vids.length === 0) return;
  const map = readVehiclesMap();
  const active = readActiveVehicleId();
  for (const vid of vids) {
    delete map[vid];
    unmarkPendingCreate(vid);
  }
  writeVehiclesMap(map);
  if (vids.includes(active)) {
    const next = Object.values(map)[0];
    if (next) writeRoot(next.config);
    activate(next?.id ?? '');
  }
  emitSettingsUpdatedFromCloud();
}

// ---- the active vessel's devices ----

/** A device of the vessel: an object with a text `id`; its other fields belong to its kind. */
export type VesselDevice = JsonRecord & {id: string};

export function isDevice(value: unknown): value is VesselDevice {
  return isRecord(value) && typeof value.id === 'string';
}

/** The active vessel's devices; an unreadable list reads as none. */
export function getDevices(): VesselDevice[] {
  return localStore.list(DEVICES_KEY).filter(isDevice);
}

/** Stores the device list and announces it as the user's change, so it is pushed. */
export function saveDevices(devices: readonly VesselDevice[]): void {
  localStore.setJson(DEVICES_KEY, devices);
  emitSettingsUpdated();
}

/** Adds a device (one with the same id is replaced in place). */
export function addDevice(device: VesselDevice): void {
  const devices = getDevices();
  const at = devices.findIndex((d) => d.id === device.id);
  if (at >= 0) devices[at] = device;
  else devices.push(device);
  saveDevices(devices);
}

/** Merges `changes` into the device's fields; false when there is no such device. */
export function updateDevice(id: string, changes: JsonRecord): boolean {
  const devices = getDevices();
  const at = devices.findIndex((d) => d.id === id);
  if (at < 0) return false;
  devices[at] = {...(devices[at] as VesselDevice), ...changes, id};
  saveDevices(devices);
  return true;
}

export function removeDevice(id: string): boolean {
  const devices = getDevices();
  const kept = devices.filter((d) => d.id !== id);
  if (kept.length === devices.length) return false;
  saveDevices(kept);
  return true;
}

// ---- creations the cloud has not confirmed ----

// Ids marked on this page, kept even if another tab rewrites the stored list meanwhile.
const pageCreates = new Set<string>();

/** A creation that failed: how long it waits, and the time before which it is not tried again. */
export interface CreateRetry {
  delayMs: number;
  notBefore: number;
}

const retries = new Map<string, CreateRetry>();

export function getPendingCreateIds(): string[] {
  return [...new Set([...readIdList(PENDING_CREATES_KEY), ...pageCreates])];
}

export function markPendingCreate(vid: string): void {
  if (isDemoVessel(vid)) return;
  pageCreates.add(vid);
  addToIdList(PENDING_CREATES_KEY, vid);
  emitWindowEvent('pending_creates_changed');
}

export function unmarkPendingCreate(vid: string): void {
  pageCreates.delete(vid);
  retries.delete(vid);
  removeFromIdList(PENDING_CREATES_KEY, vid);
}

/** The wait after the last failed attempt at creating `vid` (none when it has not failed). */
export function pendingCreateRetry(vid: string): CreateRetry | undefined {
  return retries.get(vid);
}

export function setPendingCreateRetry(vid: string, retry: CreateRetry): void {
  retries.set(vid, retry);
}

// Created, but its owner not yet recorded: the cloud still refuses what only the owner may do.
const ownerPending = new Set<string>();

/** The cloud has made the vessel; its owner is being recorded. */
export function markOwnerPending(vid: string): void {
  ownerPending.add(vid);
}

/** The cloud holds the vessel with its owner (or it left this device): waiting calls may go. */
export function confirmVesselInCloud(vid: string): void {
  ownerPending.delete(vid);
  emitWindowEvent('vessel_confirmed', vid);
}

/** Whether the cloud has yet to confirm this vessel's creation. */
export function isAwaitingCloud(vid: string): boolean {
  return ownerPending.has(vid) || getPendingCreateIds().includes(vid);
}

/**
 * Resolves once the cloud holds the vessel: at once for a vessel it already has. What needs the
 * vessel in the cloud (its secrets' custody) waits for this instead of being refused meanwhile.
 */
export function whenVesselInCloud(vid: string): Promise<void> {
  if (!isAwaitingCloud(vid)) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = onWindowEvent('vessel_confirmed', (confirmed) => {
      if (confirmed !== vid || isAwaitingCloud(vid)) return;
      stop();
      resolve();
    });
  });
}

/**
 * Forgets this page's marks and waits, so each test starts without them (signing out reloads
 * the page, which does it).
 * @internal
 */
export function forgetPageCreates(): void {
  pageCreates.clear();
  retries.clear();
  for (const vid of [...ownerPending]) confirmVesselInCloud(vid);
}

// ---- the device password ----

const UPPER = 'ABCDEFGHJKLMNPQRSTUVWXYZ';
const LOWER = 'abcdefghijkmnpqrstuvwxyz';
const DIGITS = '23456789';

/** 8 characters: 2 upper-case, 3 lower-case, 2 digits and 1 of any, shuffled; no look-alikes. */
export function generateShellyPassword(random = secureRandom): string {
  const pick = (set: string) => random.randomElement([...set]);
  const chars = [
    pick(UPPER),
    pick(UPPER),
    pick(LOWER),
    pick(LOWER),
    pick(LOWER),
    pick(DIGITS),
    pick(DIGITS),
    pick(UPPER + LOWER + DIGITS),
  ];
  return random.shuffle(chars).join('');
}
