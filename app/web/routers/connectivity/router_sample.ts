// A router's reading as the connectivity views use it, whichever road it came by: the cloud's
// record of what the router's agent or the hub reported, the hub's own reading, or the agent's
// status report. Also the modem and uplink views of a sample, the signal bands and the age text.

import {asList, asRecord, isRecord, type JsonRecord} from '../../base/json';

export interface RouterSample {
  ts: number;
  rsrp?: number;
  rssi?: number;
  sinr?: number;
  mode?: string;
  carrier?: string;
  sim?: string;
  wan?: string;
  /** "1" up, else down; absent when unknown. */
  up?: string;
  dataMb?: number;
  sats?: number;
  agentVersion?: string;
  lockdownReleased?: boolean;
  uptimeS?: number;
  obstructionPct?: number;
  outage?: string;
  latencyMs?: number;
  signalPct?: number;
  alerts?: string[];
  gpsFix?: '1' | '0';
  gpsFixAgeS?: number;
}

export const num = (value: unknown): number | undefined => {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))) return Number(value);
  return undefined;
};

const text = (value: unknown): string | undefined =>
  typeof value === 'string' && value !== '' ? value : typeof value === 'number' ? String(value) : undefined;

const flag = (value: unknown): string | undefined => {
  if (value === true || value === 1) return '1';
  if (value === false || value === 0) return '0';
  return text(value);
};

/** A sample from the cloud record; null when it holds nothing but a time. */
export function readRouterSample(record: unknown): RouterSample | null {
  if (!isRecord(record)) return null;
  const extra = asRecord(record.extra);
  const pick = (name: string): unknown => (record[name] !== undefined ? record[name] : extra[name]);
  const times = [num(record.ts), num(record.updatedAt), num(extra.ts), num(record.at), num(extra.at)].filter(
    (t): t is number => t !== undefined,
  );
  const sample: RouterSample = {ts: times.length > 0 ? Math.max(...times) : 0};
  const numbers = {
    rsrp: 'rsrp',
    rssi: 'rssi',
    sinr: 'sinr',
    dataMb: 'dataMb',
    sats: 'sats',
    uptimeS: 'uptime',
    obstructionPct: 'obstruction',
    latencyMs: 'latency',
    signalPct: 'signal',
    gpsFixAgeS: 'gpsFixAgeS',
  } as const;
  for (const [field, member] of Object.entries(numbers) as [keyof typeof numbers, string][]) {
    const value = num(pick(member));
    if (value !== undefined) sample[field] = value;
  }
  for (const field of ['mode', 'carrier', 'sim', 'wan', 'outage'] as const) {
    const value = text(pick(field));
    if (value !== undefined) sample[field] = value;
  }
  const up = flag(pick('up'));
  if (up !== undefined) sample.up = up;
  const av = text(pick('av'));
  if (av !== undefined) sample.agentVersion = av;
  if (flag(pick('released')) === '1') sample.lockdownReleased = true;
  const alerts = pick('alerts');
  const list = typeof alerts === 'string' ? alerts.split(',') : asList(alerts);
  const named = list.map((a) => (typeof a === 'string' ? a.trim() : '')).filter(Boolean);
  if (named.length > 0) sample.alerts = named;
  const fix = flag(pick('gpsFix'));
  if (fix === '1' || fix === '0') sample.gpsFix = fix;
  return Object.keys(sample).length > 1 ? sample : null;
}

/** The hub's reading of a router it manages; null before its first good read. */
export function routerSampleFromHub(reading: unknown): RouterSample | null {
  const view = asRecord(reading);
  const state = isRecord(view.state) ? view.state : view;
  const okAt = num(state.okAtMs);
  if (okAt === undefined) return null;
  const sample: RouterSample = {ts: okAt};
  const wan = asRecord(state.wan);
  if (typeof wan.wan === 'string') sample.wan = wan.wan;
  if (typeof wan.up === 'boolean') sample.up = wan.up ? '1' : '0';
  if (isRecord(state.dish)) {
    const dish = state.dish;
    sample.wan = 'starlink';
    const fields = {
      uptimeS: dish.uptimeS,
      obstructionPct: dish.obstructionPct,
      latencyMs: dish.latencyMs,
      signalPct: dish.signalPct,
    };
    for (const [field, value] of Object.entries(fields) as [keyof typeof fields, unknown][]) {
      const n = num(value);
      if (n !== undefined) sample[field] = n;
    }
    const outage = text(dish.outage);
    if (outage) sample.outage = outage;
    const alerts = asList(dish.alerts).filter((a): a is string => typeof a === 'string' && a !== '');
    if (alerts.length > 0) sample.alerts = alerts;
    if (sample.up === undefined) sample.up = outage ? '0' : '1';
  } else if (isRecord(state.modem)) {
    const modem = state.modem;
    for (const field of ['rsrp', 'rssi', 'sinr'] as const) {
      const n = num(modem[field]);
      if (n !== undefined) sample[field] = n;
    }
    for (const field of ['carrier', 'mode', 'sim'] as const) {
      const value = text(modem[field]);
      if (value) sample[field] = value;
    }
    const bytes = (num(modem.txBytes) ?? 0) + (num(modem.rxBytes) ?? 0);
    if (num(modem.txBytes) !== undefined || num(modem.rxBytes) !== undefined)
      sample.dataMb = Math.floor(bytes / 1048576);
  }
  return sample;
}

/** The agent's status report, its `ts` in seconds (now when absent). */
export function routerSampleFromAgent(report: unknown, now: number): RouterSample | null {
  if (!isRecord(report)) return null;
  const seconds = num(report.ts);
  const record: JsonRecord = {...report, ts: seconds !== undefined ? seconds * 1000 : now};
  delete record.updatedAt;
  delete record.at;
  return readRouterSample(record) ?? {ts: record.ts as number};
}

export type SimView = 'ok' | 'missing' | 'locked' | 'unregistered' | 'unknown';

export interface ModemView {
  sim: SimView;
  carrier?: string;
  mode?: string;
  rsrp?: number;
  rssi?: number;
  sinr?: number;
  /** Unknown when the sample does not say. */
  connected: boolean | null;
}

const SIMS: readonly string[] = ['ok', 'missing', 'locked', 'unregistered'];

export function modemView(sample: RouterSample): ModemView {
  const sim = (sample.sim ?? '').toLowerCase();
  const view: ModemView = {
    sim: SIMS.includes(sim) ? (sim as SimView) : 'unknown',
    connected: sample.up === undefined ? null : sample.up === '1',
  };
  if (sample.carrier) view.carrier = sample.carrier;
  if (sample.mode) view.mode = sample.mode;
  for (const field of ['rsrp', 'rssi', 'sinr'] as const) if (sample[field] !== undefined) view[field] = sample[field];
  return view;
}

export type WanKind = 'lte' | 'wired' | 'repeater' | 'starlink' | 'none';

export interface WanView {
  wan: WanKind;
  up: boolean;
}

const WANS: readonly string[] = ['lte', 'wired', 'repeater', 'starlink'];

export function wanView(sample: RouterSample): WanView {
  const wan = WANS.includes(sample.wan ?? '') ? (sample.wan as WanKind) : 'none';
  return {wan, up: sample.up === undefined ? wan !== 'none' : sample.up === '1'};
}

export const isDish = (sample: RouterSample | null | undefined) => sample?.wan === 'starlink';

export const UPLINK_WORDS: Readonly<Record<WanKind, string>> = {
  wired: 'wired',
  repeater: 'Wi‑Fi',
  lte: 'cellular',
  starlink: 'Starlink',
  none: 'none',
};

export type SignalBand = 'excellent' | 'good' | 'fair' | 'poor' | 'bad';

export function signalBand(rsrp: number): SignalBand {
  if (rsrp >= -80) return 'excellent';
  if (rsrp >= -90) return 'good';
  if (rsrp >= -100) return 'fair';
  if (rsrp >= -110) return 'poor';
  return 'bad';
}

export const signalLabel = (band: SignalBand) => (band === 'bad' ? 'very weak' : band);
export const signalText = (rsrp: number) => `signal ${signalLabel(signalBand(rsrp))} (${rsrp} dBm)`;

/** Whole minutes below an hour, whole hours below two days, else whole days. */
/** How long ago something was heard: "just now" within the first minute, never "0 min ago". */
export function agoText(ms: number): string {
  return ms < 60000 ? 'just now' : `${formatSpan(ms)} ago`;
}

export function formatSpan(ms: number): string {
  const minutes = Math.floor(Math.max(0, ms) / 60000);
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  if (hours < 48) return `${hours} h`;
  return `${Math.floor(hours / 24)} d`;
}
