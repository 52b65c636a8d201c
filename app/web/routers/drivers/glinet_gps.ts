// The GPS of a GL.iNet router's cellular modem, read through the modem's AT port: the position
// (AT+QGPSLOC=2), the receiver's health with the satellites in view, and switching it on. The
// readers are pure; `at` sends one command and answers the modem's response text.

import {reportedAccuracy} from '../../vessel/location';
import type {GpsFix, GpsHealth} from './driver';

export const GPS_TEXTS = {
  noAtPort: "The router's modem exposes no AT command port — GPS can't be read on this model.",
  acquiring:
    "Router reachable — the modem's GPS is on but still acquiring a fix. If this persists, check the GPS antenna.",
  off: "The router's modem has GPS switched off — use “Enable GPS” to turn it on (it stays on across reboots).",
  unreadable: 'Router reachable, but the GPS response could not be read.',
  enableRefused: (code: number) => `The router's modem refused the GPS enable command (CME error ${code}).`,
} as const;

/** The modem's GPS is switched off (CME error 505). */
export class GpsOffError extends Error {
  override name = 'GpsOffError';
}

export type AtCommand = (command: string) => Promise<string>;

const CME = /\+CME ERROR:\s*(\d+)/i;

/** The CME error number in a response, or null. */
export function cmeError(response: string): number | null {
  const match = CME.exec(response);
  return match ? Number(match[1]) : null;
}

export type PositionReading =
  | {kind: 'fix'; fix: GpsFix; sats?: number}
  | {kind: 'acquiring'}
  | {kind: 'off'}
  | {kind: 'unreadable'};

/** Reads an AT+QGPSLOC=2 response: "+QGPSLOC: utc,lat,lon,hdop,alt,fix,cog,spkm,spkn,date,nsat". */
export function readPosition(response: string): PositionReading {
  const cme = cmeError(response);
  if (cme === 516) return {kind: 'acquiring'};
  if (cme === 505) return {kind: 'off'};
  const line = response.split(/\r?\n/).find((l) => l.trim().startsWith('+QGPSLOC:'));
  if (line === undefined) return {kind: 'unreadable'};
  const fields = line
    .trim()
    .slice('+QGPSLOC:'.length)
    .split(',')
    .map((f) => f.trim());
  const lat = Number(fields[1]);
  const lon = Number(fields[2]);
  // About five metres per unit of HDOP.
  const hdop = reportedAccuracy(fields[3]);
  const valid =
    fields[1] !== '' &&
    fields[2] !== '' &&
    Number.isFinite(lat) &&
    Number.isFinite(lon) &&
    Math.abs(lat) <= 90 &&
    Math.abs(lon) <= 180 &&
    !(lat === 0 && lon === 0);
  if (!valid) return {kind: 'unreadable'};
  const fix: GpsFix = {lat, lon};
  if (hdop.unreliable) fix.unreliable = true;
  else if (hdop.acc !== undefined && hdop.acc > 0) fix.acc = hdop.acc * 5;
  const sats = Number(fields[10]);
  return Number.isInteger(sats) && sats > 0 ? {kind: 'fix', fix, sats} : {kind: 'fix', fix};
}

/**
 * Satellites in view from the GSV sentences of AT+QGPSGNMEA="GSV": for each talker (GP, GL, GA…)
 * the largest count its sentences give, summed over talkers.
 */
export function satellitesInView(response: string): number {
  const byTalker = new Map<string, number>();
  for (const match of response.matchAll(/\$([A-Z]{2})GSV,([^*\r\n]*)/g)) {
    const talker = match[1] as string;
    const count = Number((match[2] as string).split(',')[2]);
    if (Number.isInteger(count) && count >= 0) byTalker.set(talker, Math.max(byTalker.get(talker) ?? 0, count));
  }
  let sum = 0;
  for (const count of byTalker.values()) sum += count;
  return sum;
}

/** The position, or the sentence that says why there is none. */
export async function readModemGps(at: AtCommand): Promise<GpsFix> {
  const reading = readPosition(await at('AT+QGPSLOC=2'));
  if (reading.kind === 'fix') return reading.fix;
  if (reading.kind === 'acquiring') throw new Error(GPS_TEXTS.acquiring);
  if (reading.kind === 'off') throw new GpsOffError(GPS_TEXTS.off);
  throw new Error(GPS_TEXTS.unreadable);
}

export async function readModemGpsHealth(at: AtCommand): Promise<GpsHealth> {
  const power = await at('AT+QGPS?');
  if (/\+QGPS:\s*0\b/.test(power)) return {state: 'off'};
  const reading = readPosition(await at('AT+QGPSLOC=2'));
  if (reading.kind === 'off') return {state: 'off'};
  if (reading.kind === 'fix') {
    return reading.sats === undefined
      ? {state: 'fix', fix: reading.fix}
      : {state: 'fix', fix: reading.fix, sats: reading.sats};
  }
  const sats = satellitesInView(await at('AT+QGPSGNMEA="GSV"'));
  return sats > 0 ? {state: 'acquiring', sats} : {state: 'no-signal', sats: 0};
}

/** Switches the receiver on, also after reboots; "already on" (CME 504) is no failure. */
export async function enableModemGps(at: AtCommand): Promise<void> {
  for (const command of ['AT+QGPSCFG="autogps",1', 'AT+QGPS=1']) {
    const cme = cmeError(await at(command));
    if (cme !== null && cme !== 504) throw new Error(GPS_TEXTS.enableRefused(cme));
  }
}
