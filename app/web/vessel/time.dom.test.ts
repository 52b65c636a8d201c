import {describe, expect, it} from 'vitest';

import {
  dayKey,
  formatCountdown,
  formatDateTime,
  formatTime,
  parseZonedInputValue,
  toZonedInputValue,
  vesselTimeZone,
} from './time';

const at = (iso: string) => Date.parse(iso);

describe("the vessel's zone", () => {
  it("is the configured zone, else the computer's", () => {
    // The unit tests run on a computer in St John's (UTC-3:30 in summer).
    expect(vesselTimeZone()).toBe('America/St_Johns');
    localStorage.setItem('lt_tz', ' Europe/Stockholm ');
    expect(vesselTimeZone()).toBe('Europe/Stockholm');
    localStorage.setItem('lt_tz', '');
    expect(vesselTimeZone()).toBe('America/St_Johns');
  });
});

describe("a fixed instant on the vessel's clock", () => {
  const cases: {zone: string; instant: string; local: string; day: string}[] = [
    {zone: 'UTC', instant: '2026-03-29T00:59:00Z', local: '2026-03-29T00:59', day: '2026-03-29'},
    // Central Europe springs forward at 01:00 UTC on the last Sunday of March.
    {zone: 'Europe/Stockholm', instant: '2026-03-29T00:59:00Z', local: '2026-03-29T01:59', day: '2026-03-29'},
    {zone: 'Europe/Stockholm', instant: '2026-03-29T01:00:00Z', local: '2026-03-29T03:00', day: '2026-03-29'},
    // ... and falls back at 01:00 UTC on the last Sunday of October: 02:30 happens twice.
    {zone: 'Europe/Stockholm', instant: '2026-10-25T00:30:00Z', local: '2026-10-25T02:30', day: '2026-10-25'},
    {zone: 'Europe/Stockholm', instant: '2026-10-25T01:30:00Z', local: '2026-10-25T02:30', day: '2026-10-25'},
    {zone: 'America/New_York', instant: '2026-03-08T06:59:00Z', local: '2026-03-08T01:59', day: '2026-03-08'},
    {zone: 'America/New_York', instant: '2026-03-08T07:00:00Z', local: '2026-03-08T03:00', day: '2026-03-08'},
    {zone: 'America/New_York', instant: '2026-01-01T03:00:00Z', local: '2025-12-31T22:00', day: '2025-12-31'},
    {zone: 'Pacific/Auckland', instant: '2026-04-04T13:59:00Z', local: '2026-04-05T02:59', day: '2026-04-05'},
    {zone: 'Pacific/Auckland', instant: '2026-04-04T14:00:00Z', local: '2026-04-05T02:00', day: '2026-04-05'},
    {zone: 'Asia/Kolkata', instant: '2026-06-30T18:29:00Z', local: '2026-06-30T23:59', day: '2026-06-30'},
    {zone: 'Asia/Kolkata', instant: '2026-06-30T18:30:00Z', local: '2026-07-01T00:00', day: '2026-07-01'},
  ];
  for (const c of cases) {
    it(`${c.instant} reads ${c.local} in ${c.zone}`, () => {
      localStorage.setItem('lt_tz', c.zone);
      expect(toZonedInputValue(at(c.instant))).toBe(c.local);
      expect(toZonedInputValue(new Date(at(c.instant)), c.zone)).toBe(c.local);
      expect(dayKey(at(c.instant))).toBe(c.day);
    });
  }

  it("shows the time on the vessel's clock, the caller's options winning", () => {
    const instant = at('2026-07-01T12:05:00Z');
    const options: Intl.DateTimeFormatOptions = {hour: '2-digit', minute: '2-digit', hourCycle: 'h23'};
    localStorage.setItem('lt_tz', 'Asia/Tokyo');
    expect(formatTime(instant, options)).toBe('21:05');
    expect(formatTime(instant, {...options, timeZone: 'UTC'})).toBe('12:05');
    localStorage.setItem('lt_tz', '');
    expect(formatTime(instant, options)).toBe('09:35');
  });

  it("a zone the platform rejects falls back to the computer's clock", () => {
    localStorage.setItem('lt_tz', 'Mars/Olympus_Mons');
    const instant = at('2026-07-01T12:05:00Z');
    const options: Intl.DateTimeFormatOptions = {hour: '2-digit', minute: '2-digit', hourCycle: 'h23'};
    expect(formatTime(instant, options)).toBe('09:35');
    expect(formatDateTime(instant, {...options, year: 'numeric', month: '2-digit', day: '2-digit'})).toBe(
      new Date(instant).toLocaleString(undefined, {...options, year: 'numeric', month: '2-digit', day: '2-digit'}),
    );
    expect(dayKey(instant)).toBe('2026-07-01');
    expect(toZonedInputValue(instant)).toBe('2026-07-01T09:35');
  });
});

describe('parseZonedInputValue', () => {
  const cases: {text: string; zone: string; instant: string | null}[] = [
    {text: '2026-07-01T21:05', zone: 'Asia/Tokyo', instant: '2026-07-01T12:05:00Z'},
    {text: '2026-01-15T08:00', zone: 'America/St_Johns', instant: '2026-01-15T11:30:00Z'},
    {text: '2026-03-29T03:00', zone: 'Europe/Stockholm', instant: '2026-03-29T01:00:00Z'},
    {text: '2026-03-29T01:59', zone: 'Europe/Stockholm', instant: '2026-03-29T00:59:00Z'},
    // 02:30 does not exist on the morning clocks spring forward; it reads as the hour after.
    {text: '2026-03-29T02:30', zone: 'Europe/Stockholm', instant: '2026-03-29T01:30:00Z'},
    {text: '2026-10-25T03:30', zone: 'Europe/Stockholm', instant: '2026-10-25T02:30:00Z'},
    {text: '2028-02-29T12:00', zone: 'UTC', instant: '2028-02-29T12:00:00Z'},
    {text: '2026-02-30T12:00', zone: 'UTC', instant: null},
    {text: '2027-02-29T12:00', zone: 'UTC', instant: null},
    {text: '2026-04-31T12:00', zone: 'UTC', instant: null},
    {text: '2026-13-01T12:00', zone: 'UTC', instant: null},
    {text: '2026-00-10T12:00', zone: 'UTC', instant: null},
    {text: '2026-01-00T12:00', zone: 'UTC', instant: null},
    {text: '2026-01-10T24:00', zone: 'UTC', instant: null},
    {text: '2026-01-10T12:60', zone: 'UTC', instant: null},
    {text: '2026-01-10 12:00', zone: 'UTC', instant: null},
    {text: '2026-01-10T12:00:00', zone: 'UTC', instant: null},
    {text: '', zone: 'UTC', instant: null},
  ];
  for (const c of cases) {
    it(`${JSON.stringify(c.text)} in ${c.zone} is ${c.instant ?? 'none'}`, () => {
      expect(parseZonedInputValue(c.text, c.zone)).toBe(c.instant === null ? null : at(c.instant));
    });
  }

  it("reads in the vessel's zone by default and round-trips the input value", () => {
    localStorage.setItem('lt_tz', 'Australia/Adelaide');
    const instant = at('2026-12-24T23:45:00Z');
    expect(parseZonedInputValue(toZonedInputValue(instant))).toBe(instant);
  });
});

describe('formatCountdown', () => {
  it.each([
    [61001, '1:02'],
    [60000, '1:00'],
    [999, '0:01'],
    [0, '0:00'],
    [-1, '0:00'],
    [Number.NaN, '0:00'],
    [null, '0:00'],
    [undefined, '0:00'],
    [3_600_000, '60:00'],
  ])('%s ms reads %s', (ms, text) => {
    expect(formatCountdown(ms)).toBe(text);
  });
});
