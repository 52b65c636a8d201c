// A LinkTap valve's state as the two roads bring it: the cloud's record of the valve's reports,
// merged snapshot by snapshot, and one entry of the hub's live valve list; the fault text, the
// level of the valve and the day's volume read from them; and the usage arithmetic of a poll.

import {asList, isRecord, type JsonRecord} from '../../base/json';

export type Level = 'crit' | 'warn' | 'ok' | 'none';
export type Tri = boolean | null;

export interface Faults {
  broken: Tri;
  leak: Tri;
  clog: Tri;
  cutoff: Tri;
}

export const FAULT_KEYS = ['broken', 'leak', 'clog', 'cutoff'] as const;
export const FAULT_LABELS: Readonly<Record<keyof Faults, string>> = {
  broken: 'Broken',
  leak: 'Leak',
  clog: 'Clog',
  cutoff: 'Cutoff',
};

export interface ValveServerState {
  event?: string;
  at?: number;
  isWatering?: boolean;
  flow?: number;
  battery?: number;
  signal?: number;
  cycleLitres?: number;
  rfDownSince?: number;
  remainSecs?: number;
  runDurationSecs?: number;
  runCapLitres?: number;
  runMode?: string;
  runProvenance?: string;
  rfLinked?: boolean;
  broken?: boolean;
  leak?: boolean;
  clog?: boolean;
  cutoff?: boolean;
  workMode?: string;
  alarm?: string;
  kind?: string;
  day?: string;
  dayVolL?: number;
}

/** The cloud record's id of a valve: "linktap_" and its LinkTap id, unsafe characters made "_". */
export function sensorStateRecordId(linktapDeviceId: string | undefined, deviceId: string): string {
  const raw = linktapDeviceId?.trim() ? `linktap_${linktapDeviceId.trim()}` : deviceId.trim() || 'unknown';
  return raw.replace(/[/#?]/g, '_');
}

/** A number from a text or a number; "" and anything non-numeric read as absent. */
export function numberOf(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value !== 'string' || value.trim() === '') return undefined;
  const n = Number(value);
  return Number.isFinite(n) ? n : undefined;
}

const textOf = (value: unknown): string | undefined =>
  typeof value === 'string' ? value : typeof value === 'number' ? String(value) : undefined;

const flagOf = (value: unknown): boolean | undefined => {
  const text = textOf(value);
  return text === '1' ? true : text === '0' ? false : undefined;
};

const REPLACED = ['cycleLitres', 'rfDownSince', 'remainSecs', 'runDurationSecs', 'runCapLitres'] as const;

/** Merges one snapshot of the cloud record into the previous state; without a report time nothing changes. */
export function mergeServerState(
  previous: ValveServerState | null,
  record: JsonRecord | undefined,
): ValveServerState | null {
  if (!record) return previous;
  const at = numberOf(record.at);
  if (at === undefined || at <= 0) return previous;
  const next: ValveServerState = {...(previous ?? {})};
  const event = textOf(record.event);
  if (event !== undefined) next.event = event;
  next.at = at;
  if ('watering' in record) next.isWatering = textOf(record.watering) === '1';
  for (const key of ['flow', 'battery', 'signal'] as const) {
    const n = numberOf(record[key]);
    if (n !== undefined) next[key] = n;
  }
  for (const key of REPLACED) {
    const n = numberOf(record[key]);
    if (n === undefined) delete next[key];
    else next[key] = n;
  }
  for (const key of ['runMode', 'runProvenance'] as const) {
    const text = textOf(record[key]);
    if (text === undefined || text === '') delete next[key];
    else next[key] = text;
  }
  const rf = flagOf(record.rf);
  if (rf !== undefined) next.rfLinked = rf;
  for (const key of FAULT_KEYS) {
    const flag = flagOf(record[key]);
    if (flag !== undefined) next[key] = flag;
  }
  for (const key of ['workMode', 'alarm', 'kind'] as const) {
    const text = textOf(record[key]);
    if (text !== undefined) next[key] = text;
  }
  const day = textOf(record.day);
  if (day) next.day = day;
  const dayVol = numberOf(record.day_vol_l);
  if (dayVol !== undefined) next.dayVolL = dayVol;
  return next;
}

export interface HubValveReading {
  watering: boolean;
  rf: Tri;
  meters: boolean;
  broken: Tri;
  leak: Tri;
  clog: Tri;
  cutoff: Tri;
  signal: number;
  battery: number;
  remain_s: number;
  vol_l: number;
  flow_lpm: number;
  dur_s: number;
  cap_l: number;
  mode: string;
  prov: string;
}

/** The entry of the hub's valve list for one valve, matched trimmed and without regard to case. */
export function readHubValve(valves: unknown, devId: string): JsonRecord | null {
  const wanted = devId.trim().toLowerCase();
  const found = asList(valves).find(
    (entry) =>
      isRecord(entry) &&
      String(entry.devId ?? '')
        .trim()
        .toLowerCase() === wanted,
  );
  return isRecord(found) ? found : null;
}

const triOf = (value: unknown): Tri => flagOf(value) ?? null;

export function readHubValveReading(entry: JsonRecord): HubValveReading {
  const n = (key: string) => numberOf(entry[key]) ?? 0;
  const meters = textOf(entry.meters);
  return {
    watering: textOf(entry.watering) === '1',
    rf: triOf(entry.rf),
    meters: meters === undefined || meters === '1',
    broken: triOf(entry.broken),
    leak: triOf(entry.leak),
    clog: triOf(entry.clog),
    cutoff: triOf(entry.cutoff),
    signal: n('signal'),
    battery: n('battery'),
    remain_s: n('remain_s'),
    vol_l: n('vol_l'),
    flow_lpm: n('flow_lpm'),
    dur_s: n('dur_s'),
    cap_l: n('cap_l'),
    mode: textOf(entry.mode) ?? '',
    prov: textOf(entry.prov) ?? '',
  };
}

/** What the fault text and the level read: the faults and the valve's own alarm text. */
export interface FaultSource {
  faults: Faults;
  alarm?: string | undefined;
  isWatering: Tri;
}

export function valveFaultText({faults, alarm}: Pick<FaultSource, 'faults' | 'alarm'>): string | null {
  const parts: string[] = FAULT_KEYS.filter((key) => faults[key] === true).map((key) => FAULT_LABELS[key]);
  if (alarm && alarm !== 'noError') parts.push(alarm);
  return parts.length > 0 ? parts.join(', ') : null;
}

export function valveLevel(state: FaultSource): Level {
  if (valveFaultText(state) !== null) return 'crit';
  if (state.isWatering === true) return 'warn';
  if (state.isWatering === false) return 'ok';
  return 'none';
}

/** The day's volume in litres when the record's day is today (UTC); else none. */
export function waterUsedToday(state: ValveServerState | null, now: number): number | null {
  if (!state || state.dayVolL === undefined) return null;
  return state.day === new Date(now).toISOString().slice(0, 10) ? state.dayVolL : null;
}

/** The faults of a cloud record; unknown where it said nothing. */
export function serverFaults(state: ValveServerState): Faults {
  return {
    broken: state.broken ?? null,
    leak: state.leak ?? null,
    clog: state.clog ?? null,
    cutoff: state.cutoff ?? null,
  };
}

/**
 * The litres a poll adds: what the cycle's counter grew by, all of it when the counter fell (a new
 * cycle began). The first reading of a page's life only sets the baseline, so a reload in the middle
 * of a cycle does not count the whole cycle again.
 */
export function usageDelta(previous: number | null, volL: number): number {
  if (previous === null) return 0;
  return volL < previous ? volL : volL - previous;
}

/** The start of the local hour of `now`, as the usage history's key. */
export function hourKey(now: number): string {
  const start = new Date(now);
  start.setMinutes(0, 0, 0);
  return start.toISOString();
}

/** Adds litres to the hour's bucket; a delta that is not positive changes nothing. */
export function addUsage(history: Record<string, number>, now: number, litres: number): Record<string, number> {
  if (!(litres > 0)) return history;
  const key = hourKey(now);
  return {...history, [key]: (history[key] ?? 0) + litres};
}
