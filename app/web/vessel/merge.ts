// Merging a vessel's values changed here and in the cloud since the last cloud version this device
// saw (the base): key by key, the device list device by device and field by field, the location by
// its time. Where both sides changed the same thing differently the cloud's version is kept and
// the key is reported as a conflict.

import {isRecord, type JsonRecord, parseJson} from '../base/json';
import {DEVICES_KEY, LOCATION_KEY} from './config_keys';

export interface Merged {
  value: string;
  conflict: boolean;
}

function sortedEntries(value: JsonRecord): [string, unknown][] {
  return Object.entries(value)
    .filter(([, member]) => member !== undefined)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
}

/** Structural equality of JSON values: object members by sorted name, undefined members ignored. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((x, i) => sameJson(x, b[i]));
  }
  if (isRecord(a) && isRecord(b)) {
    const left = sortedEntries(a);
    const right = sortedEntries(b);
    return (
      left.length === right.length &&
      left.every(([name, value], i) => {
        const other = right[i] as [string, unknown];
        return other[0] === name && sameJson(value, other[1]);
      })
    );
  }
  return false;
}

type Device = JsonRecord & {id: string};

/** A device list: JSON text of a list whose every entry is an object with a text id; else null. */
function deviceList(text: string): Device[] | null {
  const value = parseJson(text);
  if (!Array.isArray(value)) return null;
  return value.every((entry) => isRecord(entry) && typeof entry.id === 'string') ? (value as Device[]) : null;
}

function byId(devices: Device[]): Map<string, Device> {
  const map = new Map<string, Device>();
  for (const device of devices) if (!map.has(device.id)) map.set(device.id, device);
  return map;
}

/** One device changed on both sides: field by field, the cloud's value where both changed it. */
function mergeFields(base: Device, local: Device, cloud: Device): {device: Device; conflict: boolean} {
  const fields = [
    ...Object.keys(cloud),
    ...Object.keys(local).filter((f) => !(f in cloud)),
    ...Object.keys(base).filter((f) => !(f in cloud) && !(f in local)),
  ];
  const device: JsonRecord = {};
  let conflict = false;
  for (const field of fields) {
    const b = base[field];
    const l = local[field];
    const c = cloud[field];
    let value: unknown;
    if (sameJson(l, b)) value = c;
    else if (sameJson(c, b) || sameJson(l, c)) value = l;
    else {
      value = c;
      conflict = true;
    }
    if (value !== undefined) device[field] = value;
  }
  return {device: device as Device, conflict};
}

/** Merges device lists: devices added on either side are kept, the cloud's order first. */
export function mergeDeviceLists(baseText: string, localText: string, cloudText: string): Merged {
  const base = deviceList(baseText);
  const local = deviceList(localText);
  const cloud = deviceList(cloudText);
  if (!base || !local || !cloud) return {value: cloudText, conflict: true};
  const baseById = byId(base);
  const localById = byId(local);
  const cloudById = byId(cloud);
  const result: Device[] = [];
  let conflict = false;
  const seen = new Set<string>();
  for (const c of cloud) {
    if (seen.has(c.id)) continue;
    seen.add(c.id);
    const b = baseById.get(c.id);
    const l = localById.get(c.id);
    if (!b) {
      if (l && !sameJson(l, c)) conflict = true;
      result.push(c);
    } else if (!l) {
      // Deleted here: a device the cloud changed meanwhile stays.
      if (!sameJson(c, b)) result.push(c);
    } else {
      const merged = mergeFields(b, l, c);
      conflict ||= merged.conflict;
      result.push(merged.device);
    }
  }
  for (const l of local) {
    if (cloudById.has(l.id) || seen.has(l.id)) continue;
    seen.add(l.id);
    const b = baseById.get(l.id);
    if (b) {
      // Deleted in the cloud: a change made here to it is lost, and said so.
      if (!sameJson(l, b)) conflict = true;
    } else {
      result.push(l);
    }
  }
  const value = sameJson(result, parseJson(cloudText)) ? cloudText : JSON.stringify(result);
  return {value, conflict};
}

function locationTime(text: string): number {
  const value = parseJson(text);
  return isRecord(value) && typeof value.ts === 'number' && Number.isFinite(value.ts) ? value.ts : -1;
}

/** The three-way merge of one key's base, local and cloud values. */
export function mergeKey(key: string, base: string, local: string, cloud: string): Merged {
  if (local === base) return {value: cloud, conflict: false};
  if (cloud === base || local === cloud) return {value: local, conflict: false};
  if (key === DEVICES_KEY) return mergeDeviceLists(base, local, cloud);
  if (key === LOCATION_KEY) {
    return {value: locationTime(local) > locationTime(cloud) ? local : cloud, conflict: false};
  }
  return {value: cloud, conflict: true};
}
