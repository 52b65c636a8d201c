// Who last changed one of the vessel's shared keys that people act on (the armed watches, the trip
// library) from elsewhere, and when: read off the cloud document that brought the change (its
// writer and time) before it is applied here, and kept on this device, so that every device can
// say "turned off by …" instead of a watch or a route silently gone.

import {isRecord, type JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import {type VehicleKey, valueOrDefault} from './config_keys';
import {configRevOf, readBase} from './vessel_keys';

export const KEY_WRITERS_KEY = 'lt_key_writers';
export const NOTED_KEYS = ['lt_anchor_watch', 'lt_security_zone', 'lt_trip_library'] as const;
export type NotedKey = (typeof NOTED_KEYS)[number];

export interface KeyWriter {
  uid: string;
  /** The writer's address as the vessel's members list has it; empty when it has none. */
  email: string;
  /** When the cloud took the write, in ms since the epoch. */
  at: number;
  /** The key was emptied (a watch turned off). */
  cleared: boolean;
  /** The writer is the signed-in member, on another device. */
  mine: boolean;
}

type Writers = Record<string, Partial<Record<NotedKey, KeyWriter>>>;

const readAll = (): Writers => {
  const stored = localStore.record(KEY_WRITERS_KEY);
  return stored as Writers;
};

function readWriter(value: unknown): KeyWriter | null {
  if (!isRecord(value) || typeof value.uid !== 'string' || typeof value.at !== 'number') return null;
  return {
    uid: value.uid,
    email: typeof value.email === 'string' ? value.email : '',
    at: value.at,
    cleared: value.cleared === true,
    mine: value.mine === true,
  };
}

/** The last writer of the key on the vessel seen from here; null when none was seen. */
export function keyWriter(vid: string, key: NotedKey): KeyWriter | null {
  const vessel = readAll()[vid];
  return isRecord(vessel) ? readWriter(vessel[key]) : null;
}

/**
 * Notes the writer of every noted key that the document changes against this device's base (a
 * change made here moved the base already, so what differs came from elsewhere). A document
 * older than the base, or one that names no writer, notes nothing.
 */
export function noteKeyWriters(vid: string, doc: JsonRecord, myUid: string, now: number): void {
  const base = readBase(vid);
  const writer = doc.configWrittenBy;
  if (!base || base.rev >= configRevOf(doc) || typeof writer !== 'string' || writer === '') return;
  const members = isRecord(doc.members) ? doc.members : {};
  const entry = isRecord(members[writer]) ? (members[writer] as JsonRecord) : {};
  const at =
    typeof doc.configWrittenAt === 'number' && Number.isFinite(doc.configWrittenAt) ? doc.configWrittenAt : now;
  const all = readAll();
  const vessel: Partial<Record<NotedKey, KeyWriter>> = isRecord(all[vid]) ? {...all[vid]} : {};
  let noted = false;
  for (const key of NOTED_KEYS) {
    const before = base.values[key as VehicleKey];
    const after = valueOrDefault(key, doc[key]);
    if (before === undefined || before === after) continue;
    vessel[key] = {
      uid: writer,
      email: typeof entry.email === 'string' ? entry.email : '',
      at,
      cleared: after === '',
      mine: writer === myUid,
    };
    noted = true;
  }
  if (noted) localStore.setJson(KEY_WRITERS_KEY, {...all, [vid]: vessel});
}

/** "bob@example.test", "you, on another device", or "another member" when the address is unknown. */
export function writerName(writer: KeyWriter): string {
  if (writer.mine) return 'you, on another device';
  return writer.email || 'another member';
}

/** This device changed the key itself: what another device did before is no longer the news. */
export function forgetKeyWriter(vid: string, key: NotedKey): void {
  const all = readAll();
  const vessel = all[vid];
  if (!isRecord(vessel) || !(key in vessel)) return;
  const {[key]: _gone, ...rest} = vessel;
  localStore.setJson(KEY_WRITERS_KEY, {...all, [vid]: rest});
}
