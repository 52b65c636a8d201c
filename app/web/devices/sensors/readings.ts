// A sensor's short reading history on this device (`lt_read_hist_<deviceId>`, 48 hours, at most
// 400 readings, a repeat within two minutes or any reading within 15 s left out) and the rule
// that decides when a device counts as "Not connected".

import {asList, isRecord, type JsonRecord} from '../../base/json';
import {localStore} from '../../base/storage';

export interface Reading {
  t: number;
  v: number;
}

const HOUR = 3600000;
const KEEP_MS = 48 * HOUR;
const MAX_READINGS = 400;

export const historyKey = (deviceId: string) => `lt_read_hist_${deviceId}`;

function stored(deviceId: string): Reading[] {
  return asList(localStore.json(historyKey(deviceId))).filter(
    (e): e is Reading => isRecord(e) && typeof e.t === 'number' && typeof e.v === 'number' && Number.isFinite(e.v),
  );
}

export function readingHistory(deviceId: string, now: number): Reading[] {
  return stored(deviceId).filter((e) => now - e.t <= KEEP_MS);
}

export function withinRange(entries: readonly Reading[], rangeMs: number, now: number): Reading[] {
  return entries.filter((e) => now - e.t <= rangeMs);
}

/** Answers whether the reading was stored. */
export function recordReading(deviceId: string, value: number, now: number): boolean {
  if (!Number.isFinite(value)) return false;
  const history = readingHistory(deviceId, now);
  const last = history[history.length - 1];
  if (last && ((now - last.t < 120000 && last.v === value) || now - last.t < 15000)) return false;
  history.push({t: now, v: value});
  return localStore.trySetText(historyKey(deviceId), JSON.stringify(history.slice(-MAX_READINGS)));
}

// ---- offline judgement ----

const DEFAULT_MINUTES = 360;

export function offlineThresholdMs(kind: 'hub' | 'device'): number {
  const text = localStore.text(kind === 'hub' ? 'sh_offline_hub_mins' : 'sh_offline_device_mins');
  const n = text === null || text.trim() === '' ? Number.NaN : Number(text);
  if (!Number.isFinite(n) || n <= 0) return DEFAULT_MINUTES * 60000;
  const minutes = Math.min(10080, Math.max(kind === 'hub' ? 10 : 360, Math.round(n)));
  return minutes * 60000;
}

export function isSleepyDevice(device: JsonRecord): boolean {
  return device.batteryPowered === true || device.role === 'Flood Sensor' || device.role === 'Environmental Sensor';
}

export function isHubDevice(device: JsonRecord): boolean {
  return device.hubRole === true || (typeof device.id === 'string' && device.id.startsWith('hub_'));
}

export function isDeviceOffline(
  device: JsonRecord,
  lastSeenAt: number | null,
  hubLastHeardAt: number | null,
  now: number,
  thresholdMs: number = offlineThresholdMs(isHubDevice(device) || isSleepyDevice(device) ? 'hub' : 'device'),
): boolean {
  const seen = lastSeenAt !== null && lastSeenAt > 0 ? lastSeenAt : null;
  if (isSleepyDevice(device)) {
    // A sleeping sensor says nothing while the hub speaks for the boat.
    const hub = hubLastHeardAt !== null && hubLastHeardAt > 0 ? hubLastHeardAt : null;
    const reference = seen === null ? hub : hub === null ? seen : Math.max(seen, hub);
    if (reference !== null && now - reference > thresholdMs) return true;
    return seen !== null && now - seen > 24 * HOUR;
  }
  return seen !== null && now - seen > thresholdMs;
}
