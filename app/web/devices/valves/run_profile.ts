// A valve's Normal Run profile and the card's per-valve inputs: members of the valve's record with
// per-valve local keys as fallback, and the conversions between the display unit and litres.

import type {JsonRecord} from '../../base/json';
import {type KeyValueStore, localStore} from '../../base/storage';

/** The gateway's longest run. */
export const MAX_RUN_MINUTES = 1439;
/** A volume at or above this means no limit. */
export const NO_LIMIT_LITRES = 9999;
export const LITRES_PER_GALLON = 3.78541;
export const GALLONS_PER_LITRE = 0.264172;

export type Unit = 'imperial' | 'metric';
export const unitOf = (stored: string | null | undefined): Unit => (stored === 'metric' ? 'metric' : 'imperial');
export const volumeIn = (litres: number, unit: Unit) => (unit === 'imperial' ? litres * GALLONS_PER_LITRE : litres);
export const unitWords = (unit: Unit) =>
  unit === 'imperial' ? {perMinute: 'Gal/min', volume: 'Gallons'} : {perMinute: 'L/min', volume: 'Liters'};

/** The valve's key in per-valve storage: its LinkTap id, else its record id. */
export const valveKeyOf = (device: {id: string; linktapDeviceId?: unknown}): string =>
  typeof device.linktapDeviceId === 'string' && device.linktapDeviceId.trim() !== ''
    ? device.linktapDeviceId.trim()
    : device.id;

export interface NormalRunProfile {
  daily: boolean;
  hours: number;
  minutes: number;
  /** In the display unit. */
  volume: number;
  autoRestart: boolean;
}

export const profileKeys = (dev: string) => ({
  daily: `lt_norm_daily_${dev}`,
  hours: `lt_norm_hrs_${dev}`,
  minutes: `lt_norm_mins_${dev}`,
  volume: `lt_norm_vol_${dev}`,
  autoRestart: `lt_auto_restart_${dev}`,
});

export const inputKeys = (dev: string) => ({
  tankVolume: `lt_input_vol_${dev}`,
  tankMinutes: `lt_input_dur_${dev}`,
  delayMinutes: `lt_del_mins_${dev}`,
  delaySeconds: `lt_del_secs_${dev}`,
  washMinutes: `lt_wash_dur_${dev}`,
  washResume: `lt_wd_resume_${dev}`,
  targetSecs: `lt_target_dur_${dev}`,
  targetLitres: `lt_target_vol_${dev}`,
  cycle: `lt_cycle_${dev}`,
});

const numberOr = (text: string | null | undefined, fallback: number) => {
  if (text === null || text === undefined || text.trim() === '') return fallback;
  const n = Number(text);
  return Number.isFinite(n) ? n : fallback;
};

const memberNumber = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

export const toDisplayVolume = (litres: number, unit: Unit) =>
  unit === 'imperial' ? Math.round(litres / LITRES_PER_GALLON) : litres;

export function readNormalRunProfile(
  device: JsonRecord & {id: string},
  unit: Unit,
  store: KeyValueStore = localStore,
): NormalRunProfile {
  const keys = profileKeys(valveKeyOf(device));
  const litres = memberNumber(device.normalRunVolumeL);
  return {
    daily: typeof device.normalRunDaily === 'boolean' ? device.normalRunDaily : store.text(keys.daily) === 'true',
    hours: memberNumber(device.normalRunHours) ?? numberOr(store.text(keys.hours), 24),
    minutes: memberNumber(device.normalRunMinutes) ?? numberOr(store.text(keys.minutes), 0),
    volume: litres !== undefined ? toDisplayVolume(litres, unit) : numberOr(store.text(keys.volume), 100),
    autoRestart: readAutoRestart(device, store),
  };
}

export function readAutoRestart(device: JsonRecord & {id: string}, store: KeyValueStore = localStore): boolean {
  if (typeof device.normalRunAutoRestart === 'boolean') return device.normalRunAutoRestart;
  return store.text(profileKeys(valveKeyOf(device)).autoRestart) === 'true';
}

/** Writes the local keys and answers the record's changed members (the volume in whole litres). */
export function saveNormalRunProfile(
  device: JsonRecord & {id: string},
  profile: NormalRunProfile,
  unit: Unit,
  store: KeyValueStore = localStore,
): JsonRecord {
  const keys = profileKeys(valveKeyOf(device));
  store.setText(keys.daily, String(profile.daily));
  store.setText(keys.hours, String(profile.hours));
  store.setText(keys.minutes, String(profile.minutes));
  store.setText(keys.volume, String(profile.volume));
  store.setText(keys.autoRestart, String(profile.autoRestart));
  const patch: JsonRecord = {};
  if (device.normalRunDaily !== profile.daily) patch.normalRunDaily = profile.daily;
  if (device.normalRunHours !== profile.hours) patch.normalRunHours = profile.hours;
  if (device.normalRunMinutes !== profile.minutes) patch.normalRunMinutes = profile.minutes;
  if (device.normalRunAutoRestart !== profile.autoRestart) patch.normalRunAutoRestart = profile.autoRestart;
  const litres = Math.round(unit === 'imperial' ? profile.volume * LITRES_PER_GALLON : profile.volume);
  if (litres > 0 && device.normalRunVolumeL !== litres) patch.normalRunVolumeL = litres;
  return patch;
}

export function saveAutoRestart(device: JsonRecord & {id: string}, on: boolean, store: KeyValueStore = localStore) {
  store.setText(profileKeys(valveKeyOf(device)).autoRestart, String(on));
  return device.normalRunAutoRestart === on ? {} : {normalRunAutoRestart: on};
}

export function normalRunMinutesAndLitres(profile: NormalRunProfile, unit: Unit) {
  const durationMins = profile.daily
    ? MAX_RUN_MINUTES
    : Math.min(MAX_RUN_MINUTES, profile.hours * 60 + profile.minutes);
  return {durationMins, volumeLiters: unit === 'imperial' ? profile.volume / GALLONS_PER_LITRE : profile.volume};
}

export interface RunParams extends JsonRecord {
  durationSecs: number;
  mode: 'normal' | 'washdown';
  volumeCapL?: number;
  resumeNormal?: true;
}

/** What an open sends for a run of `minutes` (already within the maximum) and `litres`. */
export function runParams(minutes: number, litres: number, handOverToNormal: boolean): RunParams {
  const cap = litres >= NO_LIMIT_LITRES ? 0 : Math.max(0, Math.round(litres));
  const mode = cap === 0 ? 'washdown' : 'normal';
  const params: RunParams = {durationSecs: Math.round(minutes * 60), mode};
  if (cap > 0) params.volumeCapL = cap;
  if (mode === 'washdown' && handOverToNormal) params.resumeNormal = true;
  return params;
}

export interface CycleRecord {
  startedAt: number;
  durationMins: number;
  targetVolumeL: number;
}

const CYCLE_GRACE_MS = 1800000;

export function readCycle(dev: string, now: number, store: KeyValueStore = localStore): CycleRecord | null {
  const value = store.json(inputKeys(dev).cycle);
  if (typeof value !== 'object' || value === null) return null;
  const {startedAt, durationMins, targetVolumeL} = value as Record<string, unknown>;
  if (typeof startedAt !== 'number' || typeof durationMins !== 'number') return null;
  if (now > startedAt + durationMins * 60000 + CYCLE_GRACE_MS) return null;
  return {startedAt, durationMins, targetVolumeL: typeof targetVolumeL === 'number' ? targetVolumeL : 0};
}

/** The local profile for a record that lacks any run member while a local key exists; else null. */
export function profileToCopy(device: JsonRecord & {id: string}, unit: Unit, store: KeyValueStore = localStore) {
  const members = ['normalRunDaily', 'normalRunHours', 'normalRunMinutes', 'normalRunVolumeL'];
  if (members.every((m) => m in device)) return null;
  const keys = Object.values(profileKeys(valveKeyOf(device)));
  if (!keys.some((key) => store.text(key) !== null)) return null;
  const local = readNormalRunProfile({id: device.id, linktapDeviceId: device.linktapDeviceId}, unit, store);
  return saveNormalRunProfile({id: device.id, linktapDeviceId: device.linktapDeviceId}, local, unit, store);
}
