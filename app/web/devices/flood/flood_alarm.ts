// The vessel's flood alarm: which sensors report water now (whichever road told: the desktop app's
// own receiver, a sensor's report or reading, the hub), since when, and where each valve's close
// for it stands. One sensor is one flood however many roads carry it, so it is raised once; a
// receiver's report that names no sensor merges into the named one that follows it. A flood the
// hub holds ends only by the hub's all-clear, and a report older than the sensor's last dry one
// raises nothing. The alarm is
// acknowledged on this device (kept across a reload for the same flood), and every valve is asked
// to close once per spell of floods.

import {localStore} from '../../base/storage';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {floodAlarm, sensorStatusFromRecord} from '../sensors/sensor_metric';

/** The key of a flood the desktop app's receiver heard without a sensor's name. */
export const APP_RECEIVER = 'app-receiver';
export const FLOOD_ACKS_KEY = 'lt_flood_acks';

export type FloodRoad = 'app' | 'sensor' | 'hub';

export interface Flood {
  /** The sensor's id in lower case, or APP_RECEIVER. */
  key: string;
  /** The sensor's record in the vessel's devices, when known. */
  deviceId: string | null;
  /** The sensor's name; "" when the report named none. */
  name: string;
  /** The flood's own time: the earliest report of it. */
  since: number;
  roads: readonly FloodRoad[];
}

export type CloseState = 'asked' | 'sent' | 'retrying' | 'closed' | 'failed';

export interface ValveClose {
  state: CloseState;
  /** Who is closing it: the hub (its own retries, its word first) or this page's valve card. */
  by?: 'hub' | 'page';
  /** Why it failed, or what the hub says of its retries. */
  detail: string;
  attempts: number;
  nextTryAt: number | null;
  at: number;
}

export interface FloodView {
  vid: string;
  /** The floods going on, oldest first. */
  floods: readonly Flood[];
  /** Each valve's close for them, by the valve's key. */
  closes: ReadonlyMap<string, ValveClose>;
  /** Counts every flood raised on this page; a new one is to be sounded and notified. */
  raised: number;
  /** The newest flood raised, for the host that sounds it. */
  lastRaised: Flood | null;
  /** False from a flood's raising until someone acknowledges it on this device. */
  acknowledged: boolean;
  /** Counts the spells of floods: the valves close once per spell. */
  spell: number;
}

const EMPTY: FloodView = {
  vid: '',
  floods: [],
  closes: new Map(),
  raised: 0,
  lastRaised: null,
  acknowledged: true,
  spell: 0,
};

let view: FloodView = EMPTY;
const listeners = new Set<() => void>();
/** The valves asked to close in the current spell. */
let claimed = new Set<string>();
/** When each sensor last read dry, for the view's vessel: an older wet report is no new flood. */
let dryAt = new Map<string, number>();

export const floodView = (): FloodView => view;

export function subscribeFlood(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function set(next: FloodView) {
  view = next;
  for (const listener of [...listeners]) listener();
}

/** The view of the active vessel: a change of vessel starts afresh. */
function current(): FloodView {
  const vid = readActiveVehicleId();
  if (view.vid === vid) return view;
  claimed = new Set();
  dryAt = new Map();
  return {...EMPTY, vid, raised: view.raised, spell: view.spell};
}

type Acks = Record<string, Record<string, number>>;

function readAcks(): Acks {
  const stored = localStore.json(FLOOD_ACKS_KEY);
  return typeof stored === 'object' && stored !== null && !Array.isArray(stored) ? (stored as Acks) : {};
}

const wasAcknowledged = (vid: string, flood: {key: string; since: number}) =>
  readAcks()[vid]?.[flood.key] === flood.since;

export interface FloodReport {
  key: string;
  deviceId: string | null;
  name: string;
  since: number;
  road: FloodRoad;
}

const withRoad = (roads: readonly FloodRoad[], road: FloodRoad) => (roads.includes(road) ? roads : [...roads, road]);

/** A road says this sensor reports water. */
export function reportFlood(report: FloodReport): void {
  const base = current();
  const known = base.floods.find((f) => f.key === report.key);
  if (!known && report.since <= (dryAt.get(report.key) ?? Number.NEGATIVE_INFINITY)) {
    if (base !== view) set(base);
    return;
  }
  if (known) {
    const since = Math.min(known.since, report.since);
    const roads = withRoad(known.roads, report.road);
    if (since === known.since && roads === known.roads && (known.name !== '' || report.name === '')) {
      if (base !== view) set(base);
      return;
    }
    const merged = {
      ...known,
      since,
      roads,
      name: known.name || report.name,
      deviceId: known.deviceId ?? report.deviceId,
    };
    set({...base, floods: base.floods.map((f) => (f === known ? merged : f))});
    return;
  }
  const anonymous = base.floods.find((f) => f.key === APP_RECEIVER);
  if (report.key === APP_RECEIVER && base.floods.length > 0) {
    // The receiver heard a sensor that another road already named.
    const newest = base.floods[base.floods.length - 1] as Flood;
    set({...base, floods: base.floods.map((f) => (f === newest ? {...f, roads: withRoad(f.roads, 'app')} : f))});
    return;
  }
  const flood: Flood = {
    key: report.key,
    deviceId: report.deviceId,
    name: report.name,
    since: Math.min(report.since, anonymous?.since ?? report.since),
    roads: anonymous ? withRoad([report.road], 'app') : [report.road],
  };
  if (anonymous) {
    // The sensor the receiver heard, named now: the same flood, not a second one.
    set({...base, floods: base.floods.map((f) => (f === anonymous ? flood : f))});
    return;
  }
  const floods = [...base.floods, flood];
  const newSpell = base.floods.length === 0;
  if (newSpell) claimed = new Set();
  if (wasAcknowledged(base.vid, flood)) {
    // Acknowledged here before a reload: known, not raised again.
    set({...base, floods, ...(newSpell ? {closes: new Map()} : {})});
    return;
  }
  set({
    ...base,
    floods,
    raised: base.raised + 1,
    lastRaised: flood,
    acknowledged: false,
    ...(newSpell ? {spell: base.spell + 1, closes: new Map()} : {}),
  });
}

/**
 * A road says this sensor reads dry as of `at`: its flood (if not newer) is over, unless the hub
 * holds it and this is not the hub's all-clear.
 */
export function reportDry(key: string, at: number, road: FloodRoad = 'sensor'): void {
  const base = current();
  dryAt.set(key, Math.max(at, dryAt.get(key) ?? at));
  const known = base.floods.find((f) => f.key === key);
  if (!known || at < known.since || (known.roads.includes('hub') && road !== 'hub')) {
    if (base !== view) set(base);
    return;
  }
  const floods = base.floods.filter((f) => f !== known);
  set({...base, floods, ...(floods.length === 0 && base.acknowledged ? {closes: new Map()} : {})});
}

/** Where a valve's close for the flood stands, as its card or the hub tells it. */
export function reportValveClose(valveKey: string, close: ValveClose): void {
  const base = current();
  const before = base.closes.get(valveKey);
  // The hub closes the valve itself and retries: its word stands over the page's own.
  if (before?.by === 'hub' && close.by !== 'hub') return;
  if (
    before &&
    before.by === close.by &&
    before.state === close.state &&
    before.detail === close.detail &&
    before.attempts === close.attempts &&
    before.nextTryAt === close.nextTryAt
  )
    return;
  const closes = new Map(base.closes);
  closes.set(valveKey, close);
  set({...base, closes});
}

/**
 * Whether this valve is to be closed for the flood: true once per spell of floods, and only for a
 * flood raised on this page (one acknowledged before a reload was closed for then).
 */
export function claimFloodClose(valveKey: string): boolean {
  const base = current();
  if (base.floods.length === 0 || base.spell === 0 || claimed.has(valveKey)) return false;
  if (base.floods.every((f) => wasAcknowledged(base.vid, f))) return false;
  claimed.add(valveKey);
  return true;
}

/** Someone on this device has seen it: the overlay goes and the siren stops. */
export function acknowledgeFlood(): void {
  const base = current();
  const acks = readAcks();
  acks[base.vid] = Object.fromEntries(base.floods.map((f) => [f.key, f.since]));
  localStore.setJson(FLOOD_ACKS_KEY, acks);
  // Nothing but an acknowledgement ends a flood the receiver could not name.
  const floods = base.floods.filter((f) => f.key !== APP_RECEIVER);
  set({...base, floods, acknowledged: true, ...(floods.length === 0 ? {closes: new Map()} : {})});
}

/** The key of a Shelly flood sensor: its device id, in lower case. */
export const sensorKey = (device: VesselDevice): string =>
  typeof device.shellyDeviceId === 'string' ? device.shellyDeviceId.trim().toLowerCase() : '';

export const isFloodSensor = (device: VesselDevice): boolean =>
  device.type === 'shelly_sensor' &&
  device.enabled !== false &&
  device.role === 'Flood Sensor' &&
  sensorKey(device) !== '';

export const sensorName = (device: VesselDevice) =>
  typeof device.name === 'string' && device.name.trim() !== '' ? device.name.trim() : 'Flood sensor';

/** A flood sensor's status (from any road): wet raises or keeps its flood, dry ends it. */
export function noteFloodStatus(device: VesselDevice, status: unknown, at: number, road: FloodRoad = 'sensor'): void {
  if (!isFloodSensor(device) || typeof status !== 'object' || status === null) return;
  const alarm = floodAlarm(status as Record<string, unknown>);
  const key = sensorKey(device);
  if (alarm === true) reportFlood({key, deviceId: device.id, name: sensorName(device), since: at, road});
  else if (alarm === false) reportDry(key, at, road);
}

const recordTime = (value: unknown): number | null => {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) && n > 0 ? n : null;
};

/** A flood sensor's record in the cloud: its last event, at its own time. */
export function noteFloodRecord(device: VesselDevice, record: unknown, now: number): void {
  if (typeof record !== 'object' || record === null) return;
  const fields = record as Record<string, unknown>;
  noteFloodStatus(device, sensorStatusFromRecord('Flood Sensor', fields), recordTime(fields.at) ?? now);
}

/** @internal The tests start each case with no flood. */
export function resetFloodAlarm(): void {
  claimed = new Set();
  dryAt = new Map();
  set(EMPTY);
}
