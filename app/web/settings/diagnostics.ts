// The diagnostics bundle: a plain-text snapshot of this installation (build, account, vessel,
// cloud-sync health, the configured devices and their latest log lines) that a member hands to
// support. It holds no passwords, keys, tokens or position; log messages pass through the same
// redaction as the support report.
//
//   const text = collectDiagnostics({uid, arch: processorArchitecture(), sync});
//   await shareDiagnostics(text)   // "shared", "copied" or "failed"

import {installId} from '../alarms/presence/location_holders';
import {readEventLog} from '../alarms/watch_alarms/event_log';
import {APP_VERSION, BUILD_ID} from '../base/identity';
import type {JsonRecord} from '../base/json';
import {redact} from '../base/redaction';
import {localStore} from '../base/storage';
import {buildTarget} from '../platform/build_flags';
import {VEHICLE_TYPE_KEY} from '../vessel/config_keys';
import {getDevices, getPendingCreateIds, type VesselDevice} from '../vessel/vehicle_manager';
import {readActiveVehicleId, readBase, readTombstones, readVehiclesMap} from '../vessel/vessel_keys';

export const BUNDLE_TITLE = 'Saltwhistler — diagnostic bundle';
export const EVENT_LOG_LINES = 10;

/** The cloud-sync state the bundle reports. */
export interface SyncSummary {
  localVessels: number;
  pendingCreates: number;
  tombstones: number;
  activeTombstoned: boolean;
  list: {state: string; count: number | null; partial: boolean; error: string | null};
  feed: {status: string; user: {status: string; errorCode: string | null; gaps: readonly string[]}} | null;
  activeDocSeen: boolean;
  activeConfigBase: boolean;
}

export interface CloudListView {
  status: string;
  vessels: readonly {id: string}[];
  partial: boolean;
  error: string | null;
}

/** The summary from this device's stores, the cloud vessel list and the feed's report. */
export function localSyncSummary(list: CloudListView | null, feed: SyncSummary['feed']): SyncSummary {
  const active = readActiveVehicleId();
  const tombstones = readTombstones();
  const loaded = list !== null && list.status !== 'loading';
  return {
    localVessels: Object.keys(readVehiclesMap()).length,
    pendingCreates: getPendingCreateIds().length,
    tombstones: tombstones.length,
    activeTombstoned: active !== '' && tombstones.includes(active),
    list: {
      state: list?.status ?? 'loading',
      count: loaded ? list.vessels.length : null,
      partial: list?.partial ?? false,
      error: list?.error ?? null,
    },
    feed,
    activeDocSeen: list?.vessels.some((vessel) => vessel.id === active) ?? false,
    activeConfigBase: active !== '' && readBase(active) !== null,
  };
}

/** The members a device summary may carry, in order: texts when set, flags only when true. */
const SUMMARY_MEMBERS: readonly (readonly [key: string, kind: 'text' | 'flag', from?: string])[] = [
  ['netVendor', 'text'],
  ['netHost', 'text'],
  ['netModel', 'text'],
  ['netFirmware', 'text'],
  ['netProvidesGps', 'flag'],
  ['hubRole', 'flag'],
  ['gpsSource', 'text'],
  ['gpsMode', 'text'],
  ['gpsViaHub', 'flag'],
  ['netManagedBy', 'text'],
  ['gpsRouterId', 'text'],
  ['gpsPrimary', 'flag'],
  ['gpsKind', 'text', 'netGpsKind'],
  ['linktapGatewayId', 'text'],
  ['shellyDeviceId', 'text'],
  ['localIp', 'text'],
  ['mdnsHost', 'text'],
  ['webhookCloudBase', 'text'],
  ['fwVersion', 'text'],
  ['batteryPowered', 'flag'],
];

const isSet = (value: unknown) => value !== undefined && value !== null && value !== '';

/** What the bundle and the bug report tell of one device: never a password, key, token or position. */
export function deviceSummary(device: VesselDevice): JsonRecord {
  const summary: JsonRecord = {id: device.id, type: device.type, role: device.role, name: device.name};
  for (const [key, kind, from = key] of SUMMARY_MEMBERS) {
    const value = device[from];
    if (kind === 'flag' ? value === true : isSet(value)) summary[key] = value;
  }
  if (device.enabled === false) summary.enabled = false;
  return summary;
}

export interface DiagnosticsInput {
  uid?: string | null;
  arch?: string | null;
  now?: number;
  sync?: SyncSummary | null;
}

const iso = (ms: unknown) => (typeof ms === 'number' && Number.isFinite(ms) ? new Date(ms).toISOString() : 'unknown');
const yesNo = (value: boolean) => (value ? 'yes' : 'no');
const textOr = (value: unknown, fallback: string) => (typeof value === 'string' && value !== '' ? value : fallback);

function readDevices(): VesselDevice[] {
  try {
    return getDevices();
  } catch {
    return [];
  }
}

function syncLines(sync: SyncSummary | null | undefined): string[] {
  if (!sync) return ['(not collected)'];
  let list = `cloud vessel list: ${sync.list.state}`;
  if (sync.list.count !== null) list += ` (${sync.list.count})`;
  if (sync.list.partial) list += ' partial';
  if (sync.list.state === 'failed' || sync.list.error) list += ` error=${sync.list.error ?? ''}`;
  let topic = '(no feed)';
  if (sync.feed) {
    topic = sync.feed.user.status;
    if (sync.feed.user.errorCode) topic += ` error=${sync.feed.user.errorCode}`;
    if (sync.feed.user.gaps.length > 0) topic += ` gaps=${sync.feed.user.gaps.join(',')}`;
  }
  return [
    `local vessels: ${sync.localVessels}`,
    `pending creates: ${sync.pendingCreates}`,
    `tombstones: ${sync.tombstones}`,
    `active vessel tombstoned: ${yesNo(sync.activeTombstoned)}`,
    list,
    `feed: ${sync.feed ? sync.feed.status : '(no feed)'}`,
    `user topic: ${topic}`,
    `active vessel cloud doc seen: ${yesNo(sync.activeDocSeen)}`,
    `active vessel config base: ${yesNo(sync.activeConfigBase)}`,
  ];
}

function deviceLines(devices: readonly VesselDevice[]): string[] {
  if (devices.length === 0) return ['(none configured)'];
  const lines: string[] = [];
  for (const device of devices) {
    const name = textOr(device.name, '(unnamed)');
    const role = textOr(device.role, '(no role)');
    lines.push(`• ${name} — ${String(device.type ?? '')} / ${role} [${device.id}]`);
    const extra = Object.entries(deviceSummary(device)).filter(
      ([key]) => !['id', 'type', 'role', 'name'].includes(key),
    );
    if (extra.length > 0) lines.push(`  ${extra.map(([key, value]) => `${key}=${String(value)}`).join(' ')}`);
  }
  return lines;
}

function logLines(devices: readonly VesselDevice[]): string[] {
  const lines: string[] = [];
  for (const device of devices) {
    let entries: ReturnType<typeof readEventLog>;
    try {
      entries = readEventLog(device.id).slice(0, EVENT_LOG_LINES);
    } catch {
      entries = [];
    }
    if (entries.length === 0) continue;
    lines.push(`${textOr(device.name, device.id)}:`);
    for (const entry of entries) lines.push(`  ${iso(entry.ts)}  ${entry.type}  ${redact(entry.message)}`);
  }
  return lines.length > 0 ? lines : ['(no entries)'];
}

export function collectDiagnostics({uid, arch, now, sync}: DiagnosticsInput = {}): string {
  const at = now ?? Date.now();
  const devices = readDevices();
  const vid = readActiveVehicleId();
  let zone = '';
  try {
    zone = Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    zone = '';
  }
  const userAgent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
  const online = typeof navigator === 'undefined' ? true : navigator.onLine !== false;
  let install = '';
  try {
    install = installId();
  } catch {
    install = '';
  }
  return [
    BUNDLE_TITLE,
    `generated: ${iso(at)}`,
    '',
    '— Build —',
    `app version: ${APP_VERSION}`,
    `build: ${textOr(BUILD_ID, '(local dev build)')}`,
    `build target: ${buildTarget}`,
    `architecture: ${textOr(arch, '(not reported by this build)')}`,
    `user agent: ${textOr(userAgent, 'unknown')}`,
    `time zone: ${textOr(zone, 'unknown')}`,
    `network: ${online ? 'online' : 'offline'}`,
    '',
    '— Account —',
    `signed in: ${yesNo(Boolean(uid))}`,
    `uid: ${textOr(uid, '(signed out)')}`,
    `install: ${textOr(install, 'unknown')}`,
    '',
    '— Vessel —',
    `id: ${textOr(vid, '(none)')}`,
    `type: ${textOr(localStore.text(VEHICLE_TYPE_KEY), '(unset)')}`,
    '',
    '— Cloud sync —',
    ...syncLines(sync),
    '',
    `— Devices (${devices.length}) —`,
    ...deviceLines(devices),
    '',
    '— Event log (last 10 per device) —',
    ...logLines(devices),
  ].join('\n');
}

export type ShareResult = 'shared' | 'copied' | 'failed';

/** Offers the text to the share sheet when there is one, else copies it. */
export async function shareDiagnostics(text: string): Promise<ShareResult> {
  if (typeof navigator.share === 'function') {
    try {
      await navigator.share({text});
    } catch {
      // Dismissed or refused: the sheet was offered all the same.
    }
    return 'shared';
  }
  try {
    await navigator.clipboard.writeText(text);
    return 'copied';
  } catch {
    return 'failed';
  }
}
