// Times on every screen are shown on the vessel's clock, so that crew ashore and aboard read the
// same time. Zones come from the platform's Intl; nothing here knows an offset itself.

import {localStore} from '../base/storage';

export const VESSEL_ZONE_KEY = 'lt_tz';

type Time = Date | number;

/** The vessel's IANA zone: its setting, else the computer's zone, else UTC. */
export function vesselTimeZone(): string {
  const configured = localStore.text(VESSEL_ZONE_KEY)?.trim();
  if (configured) return configured;
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

const asDate = (time: Time) => (typeof time === 'number' ? new Date(time) : time);

function zoned<T>(format: (options: Intl.DateTimeFormatOptions) => T, options: Intl.DateTimeFormatOptions): T {
  try {
    return format({timeZone: vesselTimeZone(), ...options});
  } catch (error) {
    // A zone the platform does not know: the computer's clock rather than no time at all.
    if (error instanceof RangeError) return format(options);
    throw error;
  }
}

export function formatTime(time: Time, options: Intl.DateTimeFormatOptions = {}): string {
  return zoned((o) => asDate(time).toLocaleTimeString(undefined, o), options);
}

export function formatDate(time: Time, options: Intl.DateTimeFormatOptions = {}): string {
  return zoned((o) => asDate(time).toLocaleDateString(undefined, o), options);
}

export function formatDateTime(time: Time, options: Intl.DateTimeFormatOptions = {}): string {
  return zoned((o) => asDate(time).toLocaleString(undefined, o), options);
}

const wallClockFormats = new Map<string, Intl.DateTimeFormat>();

function wallClockFormat(zone: string): Intl.DateTimeFormat {
  let format = wallClockFormats.get(zone);
  if (!format) {
    format = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
    });
    wallClockFormats.set(zone, format);
  }
  return format;
}

interface Fields {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
}

/** The fields as a UTC time; years below 100 are not moved into the 1900s. */
function utcOf({year, month, day, hour, minute}: Fields): number {
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  date.setUTCHours(hour, minute, 0, 0);
  return date.getTime();
}

/** The time's wall clock in `zone`, read as a UTC time in ms. */
function zonedWallClock(ms: number, zone: string): number {
  const fields: Fields = {year: 0, month: 1, day: 1, hour: 0, minute: 0};
  for (const part of wallClockFormat(zone).formatToParts(ms)) {
    if (part.type in fields) fields[part.type as keyof Fields] = Number(part.value);
  }
  fields.hour %= 24;
  return utcOf(fields);
}

function pad(value: number, width = 2): string {
  return String(value).padStart(width, '0');
}

/** YYYY-MM-DDTHH:MM of a UTC time's fields. */
function localText(utc: number): string {
  const d = new Date(utc);
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}T${pad(d.getUTCHours())}:${pad(
    d.getUTCMinutes(),
  )}`;
}

function safeWallClock(ms: number, zone: string): number {
  try {
    return zonedWallClock(ms, zone);
  } catch (error) {
    if (!(error instanceof RangeError)) throw error;
    const local = new Date(ms);
    return utcOf({
      year: local.getFullYear(),
      month: local.getMonth() + 1,
      day: local.getDate(),
      hour: local.getHours(),
      minute: local.getMinutes(),
    });
  }
}

/** YYYY-MM-DD of the time on the vessel's clock. */
export function dayKey(time: Time): string {
  return localText(safeWallClock(asDate(time).getTime(), vesselTimeZone())).slice(0, 10);
}

/** The value of a date-time input showing `time` on the clock of `zone`. */
export function toZonedInputValue(time: Time, zone: string = vesselTimeZone()): string {
  return localText(safeWallClock(asDate(time).getTime(), zone));
}

const INPUT_VALUE = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;

/** The time in ms that a date-time input's text means on the clock of `zone`; null when invalid. */
export function parseZonedInputValue(text: string, zone: string = vesselTimeZone()): number | null {
  const match = INPUT_VALUE.exec(text);
  if (!match) return null;
  const [year, month, day, hour, minute] = match.slice(1).map(Number) as [number, number, number, number, number];
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return null;
  const local = utcOf({year, month, day, hour, minute});
  if (new Date(local).getUTCDate() !== day) return null; // 31 February rolled into March
  const offset = (t: number) => safeWallClock(t, zone) - Math.floor(t / 60000) * 60000;
  return local - offset(local - offset(local));
}

/** m:ss of a duration, seconds rounded up; 0:00 for a negative or unknown one. */
export function formatCountdown(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms) || ms < 0) return '0:00';
  const seconds = Math.ceil(ms / 1000);
  return `${Math.floor(seconds / 60)}:${pad(seconds % 60)}`;
}
