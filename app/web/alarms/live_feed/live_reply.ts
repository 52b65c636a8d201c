// What the hub's live position endpoint answers, read defensively: the newest fix and the hub's
// heartbeat (its own judgement of the position feed, signed with the watches it holds). The same
// heartbeat reader serves the cloud's per-source health records.

import {isRecord, type JsonRecord} from '../../base/json';
import {reportedAccuracy} from '../../vessel/location';

export interface LiveFix {
  lat: number;
  lon: number;
  /** Milliseconds since the epoch. */
  at: number;
  /** Metres, when known. */
  acc?: number;
  /** The hub judged the fix unreliable (or its accuracy is unbounded): the watches never count it. */
  unreliable?: true;
}

export interface Heartbeat {
  at: number;
  fixValid: boolean;
  sats?: number;
  hdop?: number;
  fixAgeS?: number;
  distFromCenterM?: number;
  inside?: boolean;
  unreliable: boolean;
  /** The watches the hub judges against, as `watchSignature` names them; "0" for none. */
  sig: string;
}

/** A number or numeric text; null otherwise. */
function numberOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const number = Number(value);
    return Number.isFinite(number) ? number : null;
  }
  return null;
}

/** true/false, 1/0 and their texts; null otherwise. */
function booleanOf(value: unknown): boolean | null {
  if (value === true || value === 1 || value === 'true' || value === '1') return true;
  if (value === false || value === 0 || value === 'false' || value === '0') return false;
  return null;
}

export function readLiveFix(value: unknown, now: number): LiveFix | null {
  if (!isRecord(value)) return null;
  const lat = numberOf(value.lat);
  const lon = numberOf(value.lon);
  if (lat === null || lon === null || Math.abs(lat) > 90 || Math.abs(lon) > 180) return null;
  // 0,0 is what a receiver without a fix reports.
  if (lat === 0 && lon === 0) return null;
  // Without a time of its own the fix is as old as the hub says it is (`fixAgeS`), never newer.
  const age = numberOf(value.fixAgeS);
  const read = age !== null && age > 0 ? now - age * 1000 : now;
  const fix: LiveFix = {lat, lon, at: numberOf(value.at) ?? numberOf(value.ts) ?? read, ...reportedAccuracy(value.acc)};
  if (booleanOf(value.unreliable) === true) fix.unreliable = true;
  return fix;
}

const SIGNATURE = /^\d{1,16}$/;

export function readHeartbeat(value: unknown, fallbackAt: number): Heartbeat | null {
  if (!isRecord(value)) return null;
  const at = numberOf(value.at) ?? fallbackAt;
  if (!(at > 0)) return null;
  const fixValid = booleanOf(value.fixValid) ?? false;
  const rawSig = value.sig ?? value.anchorsig;
  const sigText = typeof rawSig === 'number' && Number.isInteger(rawSig) ? String(rawSig) : rawSig;
  const heartbeat: Heartbeat = {
    at,
    fixValid,
    unreliable: booleanOf(value.unreliable) === true || !fixValid,
    sig: typeof sigText === 'string' && SIGNATURE.test(sigText) ? sigText : '0',
  };
  for (const name of ['sats', 'hdop', 'fixAgeS', 'distFromCenterM'] as const) {
    const number = numberOf(value[name]);
    if (number !== null) heartbeat[name] = number;
  }
  const inside = booleanOf(value.inside);
  if (inside !== null) heartbeat.inside = inside;
  return heartbeat;
}

/**
 * A live reply: {fix, hb} (or `heartbeat`), or a reply that is the fix itself. The hub's verdict
 * on the fix, `unreliable` beside it, goes with the fix.
 */
export function readLiveReply(reply: unknown, now: number): {fix: LiveFix | null; hb: Heartbeat | null} {
  if (!isRecord(reply)) return {fix: null, hb: null};
  const body: JsonRecord = reply;
  const fix = readLiveFix('lat' in body ? body : body.fix, now);
  if (fix && booleanOf(body.unreliable) === true) fix.unreliable = true;
  return {fix, hb: readHeartbeat(body.hb ?? body.heartbeat, now)};
}
