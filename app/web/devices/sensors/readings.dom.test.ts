// The reading history kept on this device and the offline judgement.

import {describe, expect, it} from 'vitest';

import {isDeviceOffline, offlineThresholdMs, readingHistory, recordReading, withinRange} from './readings';

const T0 = 1_800_000_000_000;
const MIN = 60000;
const HOUR = 60 * MIN;

describe('the reading history', () => {
  it('leaves out a repeat within two minutes and anything within 15 s', () => {
    expect(recordReading('d', 12.6, T0)).toBe(true);
    expect(recordReading('d', 12.6, T0 + 100000)).toBe(false);
    expect(recordReading('d', 12.7, T0 + 10000)).toBe(false);
    expect(recordReading('d', 12.7, T0 + 20000)).toBe(true);
    expect(recordReading('d', 12.7, T0 + 20000 + 121000)).toBe(true);
    expect(recordReading('d', Number.NaN, T0 + HOUR)).toBe(false);
    expect(readingHistory('d', T0 + HOUR).map((r) => r.v)).toEqual([12.6, 12.7, 12.7]);
  });

  it('keeps 48 hours and at most the newest 400', () => {
    for (let i = 0; i < 450; i++) recordReading('d', i, T0 + i * 20000);
    const now = T0 + 450 * 20000;
    const kept = readingHistory('d', now);
    expect(kept).toHaveLength(400);
    expect(kept[0]?.v).toBe(50);
    expect(readingHistory('d', now + 49 * HOUR)).toEqual([]);
    expect(withinRange(kept, 59999, now).map((r) => r.v)).toEqual([448, 449]);
  });
});

describe('offline', () => {
  const flood = {id: 'f', role: 'Flood Sensor'};
  const meter = {id: 'm', role: 'High Power Sensor'};

  it('keeps a sleeping sensor connected while the hub speaks, but not past 24 h of its own silence', () => {
    const now = T0;
    expect(isDeviceOffline(flood, now - 10 * HOUR, now - 2 * MIN, now, 6 * HOUR)).toBe(false);
    expect(isDeviceOffline(flood, now - 25 * HOUR, now - 2 * MIN, now, 6 * HOUR)).toBe(true);
    expect(isDeviceOffline(flood, now - 10 * HOUR, null, now, 6 * HOUR)).toBe(true);
  });

  it('judges a mains device by its own time, never when it was never seen', () => {
    expect(isDeviceOffline(meter, T0 - 7 * HOUR, T0, T0, 6 * HOUR)).toBe(true);
    expect(isDeviceOffline(meter, T0 - 5 * HOUR, null, T0, 6 * HOUR)).toBe(false);
    expect(isDeviceOffline(meter, null, null, T0, 6 * HOUR)).toBe(false);
  });

  it.each<[string, 'hub' | 'device', string | null, number]>([
    ['nothing stored', 'hub', null, 360],
    ['a word', 'device', 'soon', 360],
    ['a negative', 'hub', '-5', 360],
    ['a hub value below 10', 'hub', '3', 10],
    ['a device value below 6 h', 'device', '30', 360],
    ['more than a week', 'hub', '20000', 10080],
    ['a fraction', 'hub', '29.6', 30],
  ])('the threshold with %s', (_name, kind, stored, minutes) => {
    const key = kind === 'hub' ? 'sh_offline_hub_mins' : 'sh_offline_device_mins';
    if (stored !== null) localStorage.setItem(key, stored);
    expect(offlineThresholdMs(kind)).toBe(minutes * MIN);
  });
});
