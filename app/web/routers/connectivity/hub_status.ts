// Whether the vessel's hub is heard: its cloud record (raised to the cloud's last-heard time) and
// a local answer, judged against the hub offline threshold; a hub that answered on this network
// and fell silent is said so first.

import {asRecord, isRecord} from '../../base/json';
import {formatTime} from '../../vessel/time';
import {formatSpan, num} from './router_sample';
import {CONNECTIVITY_TEXTS as T} from './summary_texts';

export interface HubRecord {
  at: number;
  version?: string;
  platform?: string;
  name?: string;
  updateAvailable?: string;
}

const text = (value: unknown) => (typeof value === 'string' && value !== '' ? value : undefined);

/** The hub's cloud record; its time raised to the last-heard time when that is later. */
export function readHubRecord(record: unknown, heardAt: number | null = null): HubRecord | null {
  if (!isRecord(record) && heardAt === null) return null;
  const doc = asRecord(record);
  const extra = asRecord(doc.extra);
  const at = Math.max(num(doc.at) ?? num(doc.ts) ?? num(extra.at) ?? num(extra.ts) ?? 0, heardAt ?? 0);
  const hub: HubRecord = {at};
  const version = text(doc.version) ?? text(doc.ver) ?? text(extra.ver);
  if (version) hub.version = version;
  for (const [field, member] of [
    ['platform', 'platform'],
    ['name', 'name'],
    ['updateAvailable', 'update'],
  ] as const) {
    const value = text(doc[member]) ?? text(extra[member]);
    if (value) hub[field] = value;
  }
  return hub;
}

/** A vessel's hub among its network devices: flagged as one, or named as one by its id. */
export const isHubDevice = (device: {id: string; hubRole?: boolean}) =>
  device.hubRole === true || device.id.startsWith('hub_');

export const HUB_LATE_MS = 300000;

export interface HubStatusView {
  online: boolean;
  stale: boolean;
  late: boolean;
  age: number | null;
  /** What the card says; a tile may say `brief`, with `detail` on its second line. */
  headline: {icon: string; text: string; ok: boolean; brief?: string; detail?: string} | null;
  version?: string;
  platform?: string;
}

export function hubStatus(
  record: HubRecord | null,
  now: number,
  localAnswer: boolean,
  thresholdMs: number,
  /** It answered on this network before and has not within its limit since this time. */
  lanSilentSince: number | null = null,
): HubStatusView {
  const age = record && record.at > 0 ? now - record.at : null;
  const stale = age === null ? record !== null : age > thresholdMs;
  const online = localAnswer || (record !== null && !stale);
  const late = !localAnswer && online && age !== null && age > HUB_LATE_MS;
  let headline: HubStatusView['headline'] = null;
  if (localAnswer) headline = {icon: '✅', text: T.online, ok: true};
  else if (lanSilentSince !== null) {
    const since = formatTime(lanSilentSince);
    headline = {
      icon: '⚠️',
      text: T.lanSilent(since),
      ok: false,
      brief: T.lanSilentBrief,
      detail: T.lanSilentDetail(since),
    };
  } else if (late && age !== null) headline = {icon: '⏳', text: T.hubLate(formatSpan(age)), ok: false};
  else if (online) headline = {icon: '✅', text: T.onlineCloud, ok: true};
  else if (record) headline = {icon: '⚠️', text: T.notConnected, ok: false};
  const view: HubStatusView = {online, stale, late, age, headline};
  if (record?.version) view.version = record.version;
  if (record?.platform) view.platform = record.platform;
  return view;
}
