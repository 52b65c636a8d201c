// What the router panel read of a router's configuration, kept per router on this device (and
// sent to the cloud with the vessel) so that a replacement router can be set up the same way, and
// the backup view's lines.

import {emitSettingsUpdated} from '../../base/events';
import {asFiniteNumber, asRecord, isRecord, parseJson} from '../../base/json';
import {localStore} from '../../base/storage';
import {callCloud, idTokenOf, type RouterCloudOptions, vesselOf} from '../cloud_calls';
import type {ApnConfig, LanConfig, PortForward, Reservation, UplinkPolicy, WifiRadio} from '../drivers/driver';

export const ROUTER_BACKUPS_KEY = 'lt_router_backups';
export const BACKUPS_SEEDED_KEY = 'sh_backups_seeded';
const BACKUP_PATH = '/api/routerbackup';

export interface RouterBackup {
  v: 1;
  capturedAt: number;
  deviceId: string;
  vendor?: string;
  model?: string;
  firmware?: string;
  apn?: ApnConfig;
  lan?: LanConfig;
  wifi?: WifiRadio[];
  reservations?: Reservation[];
  portForwards?: PortForward[];
  uplinkPolicy?: UplinkPolicy;
  gps?: {provides: boolean; kind?: string; streamPort?: number};
}

export type BackupPart = Partial<Omit<RouterBackup, 'v' | 'capturedAt'>> & {deviceId: string};

function present(part: BackupPart): Partial<RouterBackup> {
  const out: Partial<RouterBackup> = {};
  for (const [key, value] of Object.entries(part)) {
    if (value === undefined || value === null || value === '') continue;
    if (Array.isArray(value) && value.length === 0) continue;
    (out as Record<string, unknown>)[key] = value;
  }
  return out;
}

export function buildRouterBackup(part: BackupPart, now: number): RouterBackup {
  return {...present(part), v: 1, capturedAt: now, deviceId: part.deviceId};
}

/** The previous record overlaid by what this part read. */
export function mergeRouterBackup(previous: RouterBackup | null, part: BackupPart, now: number): RouterBackup {
  return {...(previous ?? {}), ...buildRouterBackup(part, now)};
}

export function routerBackupChanged(previous: RouterBackup | null, next: RouterBackup): boolean {
  if (previous === null) return true;
  const {capturedAt: _a, ...a} = previous;
  const {capturedAt: _b, ...b} = next;
  return JSON.stringify(sortKeys(a)) !== JSON.stringify(sortKeys(b));
}

function sortKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortKeys);
  if (!isRecord(value)) return value;
  return Object.fromEntries(
    Object.keys(value)
      .sort()
      .map((key) => [key, sortKeys(value[key])]),
  );
}

/** Every router's record on this device, by device id. */
export function readAllRouterBackups(): Record<string, RouterBackup> {
  const stored = localStore.json(ROUTER_BACKUPS_KEY);
  if (!isRecord(stored)) return {};
  const out: Record<string, RouterBackup> = {};
  for (const [id, record] of Object.entries(stored))
    if (isRecord(record) && record.v === 1) out[id] = record as unknown as RouterBackup;
  return out;
}

export function readRouterBackup(deviceId: string): RouterBackup | null {
  return readAllRouterBackups()[deviceId] ?? null;
}

/** Keeps the record when it changed anything; true when it was written. */
export function saveRouterBackup(record: RouterBackup): boolean {
  const all = readAllRouterBackups();
  if (!routerBackupChanged(all[record.deviceId] ?? null, record)) return false;
  all[record.deviceId] = record;
  localStore.setJson(ROUTER_BACKUPS_KEY, all);
  return true;
}

export async function pushRouterBackup(record: RouterBackup, options: RouterCloudOptions = {}): Promise<boolean> {
  const vid = vesselOf(options);
  const token = vid === null ? null : await idTokenOf(options);
  if (vid === null || !token) return false;
  try {
    const reply = await callCloud(
      BACKUP_PATH,
      {method: 'POST', body: {vid, deviceId: record.deviceId, backup: JSON.stringify(record)}, token},
      options,
    );
    return reply.ok;
  } catch {
    return false;
  }
}

/** Captures what a section read; pushes the record when it changed. The record when it changed. */
export async function captureRouterBackup(
  part: BackupPart,
  now: number = Date.now(),
  options: RouterCloudOptions = {},
): Promise<RouterBackup | null> {
  const next = mergeRouterBackup(readRouterBackup(part.deviceId), part, now);
  if (!saveRouterBackup(next)) return null;
  emitSettingsUpdated();
  if (vesselOf(options) !== null) await pushRouterBackup(next, options);
  return next;
}

/** Imports the cloud's records that are newer than this device's; how many changed the store. */
export async function syncRouterBackups(options: RouterCloudOptions = {}): Promise<number> {
  const vid = vesselOf(options);
  const token = vid === null ? null : await idTokenOf(options);
  if (vid === null || !token) return 0;
  let body: unknown;
  try {
    const reply = await callCloud(`${BACKUP_PATH}?vid=${encodeURIComponent(vid)}`, {method: 'GET', token}, options);
    if (!reply.ok) return 0;
    body = reply.body;
  } catch {
    return 0;
  }
  let imported = 0;
  for (const text of Object.values(asRecord(asRecord(body).backups))) {
    const entry = typeof text === 'string' ? parseJson(text) : null;
    if (!isRecord(entry) || typeof entry.deviceId !== 'string' || !entry.deviceId) continue;
    const capturedAt = asFiniteNumber(entry.capturedAt);
    // A record of another version is one this build cannot use.
    if (capturedAt === null || entry.v !== 1) continue;
    const local = readRouterBackup(entry.deviceId);
    if (local && local.capturedAt >= capturedAt) continue;
    if (saveRouterBackup({...(entry as unknown as RouterBackup), v: 1, capturedAt, deviceId: entry.deviceId}))
      imported++;
  }
  if (imported > 0) emitSettingsUpdated();
  return imported;
}

/** Sends every record of this device to the cloud; how many it took. */
export async function pushAllRouterBackups(options: RouterCloudOptions = {}): Promise<number> {
  let taken = 0;
  for (const record of Object.values(readAllRouterBackups())) if (await pushRouterBackup(record, options)) taken++;
  return taken;
}

const opened = new Set<string>();

/**
 * On the first opening of a router's panel: imports newer records from the cloud, then (once per
 * device) sends all of this device's records. Whether anything was imported.
 */
export async function openRouterBackups(deviceId: string, options: RouterCloudOptions = {}): Promise<boolean> {
  if (opened.has(deviceId)) return false;
  opened.add(deviceId);
  const imported = await syncRouterBackups(options);
  if (localStore.text(BACKUPS_SEEDED_KEY) !== '1' && vesselOf(options) !== null) {
    const records = Object.keys(readAllRouterBackups()).length;
    const taken = await pushAllRouterBackups(options);
    // A failed push is sent again by the next seeding.
    if (taken === records) localStore.setText(BACKUPS_SEEDED_KEY, '1');
  }
  return imported > 0;
}

/**
 * Lets a test open the same router's panel afresh.
 * @internal
 */
export function forgetOpenedBackups(): void {
  opened.clear();
}

export function routerBackupSummary(record: RouterBackup | null): string {
  if (record === null) return 'None yet';
  const parts: string[] = [];
  if (record.apn) parts.push('APN');
  if (record.lan) parts.push('LAN');
  if (record.wifi?.length) parts.push(`Wi-Fi (${record.wifi.length})`);
  if (record.reservations?.length) parts.push(`reservations (${record.reservations.length})`);
  if (record.portForwards?.length) parts.push(`port forwards (${record.portForwards.length})`);
  if (record.gps?.provides) parts.push('GPS');
  return parts.length > 0 ? parts.join(', ') : 'captured';
}

export const BACKUP_FOOTNOTE =
  'Captured automatically as you view each section, and stored with the vessel so any signed-in device can restore it — including a replacement for the one you are using now. Open the sections above to capture what is still missing.';

/** The backup view: the captured line and what the record holds. */
export function routerBackupLines(
  record: RouterBackup,
  formatTime: (ms: number) => string,
): {captured: string; lines: string[]} {
  const from = record.model ? ` from ${record.model}` : '';
  const firmware = record.firmware ? ` (firmware ${record.firmware})` : '';
  const lines: string[] = [];
  if (record.apn?.apn) lines.push(`Cellular APN: ${record.apn.apn}`);
  if (record.lan?.ip) lines.push(`LAN address: ${record.lan.ip}`);
  const ssids = (record.wifi ?? []).flatMap((radio) => radio.networks.map((n) => n.ssid).filter((s) => s));
  if (ssids.length > 0) lines.push(`Wi-Fi: ${[...new Set(ssids)].join(', ')} (passwords included)`);
  const reservations = record.reservations?.length ?? 0;
  if (reservations > 0) lines.push(`${reservations} DHCP ${reservations === 1 ? 'reservation' : 'reservations'}`);
  const forwards = record.portForwards?.length ?? 0;
  if (forwards > 0) lines.push(`${forwards} port ${forwards === 1 ? 'forward' : 'forwards'}`);
  if (record.gps?.provides) {
    lines.push(
      `Position source: ${record.gps.kind === 'nmea' ? `USB GPS on port ${record.gps.streamPort ?? 10110}` : "the router's own GPS"}`,
    );
  }
  return {captured: `Captured ${formatTime(record.capturedAt)}${from}${firmware}.`, lines};
}
