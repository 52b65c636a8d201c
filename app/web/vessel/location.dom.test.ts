import {afterEach, describe, expect, it, vi} from 'vitest';

import {onVesselPosition, onWindowEvent} from '../base/events';

import {formatAge, formatCoordinates, readVesselLocation, writeVesselLocation} from './location';

const store = (value: unknown) => localStorage.setItem('lt_vehicle_location', JSON.stringify(value));

describe('the stored vessel location', () => {
  const cases: {name: string; stored: unknown; reads: unknown}[] = [
    {
      name: 'a full record',
      stored: {lat: -33.85678, lon: 151.21, acc: 8, ts: 1700000000000, src: 'nmea'},
      reads: {lat: -33.85678, lon: 151.21, acc: 8, ts: 1700000000000, src: 'nmea'},
    },
    {
      name: 'the poles and the date line',
      stored: {lat: 90, lon: -180, ts: 5, src: 'manual'},
      reads: {lat: 90, lon: -180, ts: 5, src: 'manual'},
    },
    {name: 'lat 91', stored: {lat: 91, lon: 10, ts: 1, src: 'device'}, reads: null},
    {name: 'lon -180.5', stored: {lat: 1, lon: -180.5, ts: 1, src: 'device'}, reads: null},
    {name: 'a latitude as text', stored: {lat: '12.5', lon: 10}, reads: null},
    {name: 'no longitude', stored: {lat: 12.5}, reads: null},
    {name: 'a list', stored: [1, 2], reads: null},
    {
      name: 'an unknown source',
      stored: {lat: 1, lon: 2, ts: 3, src: 'sextant'},
      reads: {lat: 1, lon: 2, ts: 3, src: 'device'},
    },
    {
      name: 'no time, no source, accuracy as text',
      stored: {lat: 1, lon: 2, acc: '5'},
      reads: {lat: 1, lon: 2, ts: 0, src: 'device'},
    },
    {
      name: 'an inherited name as source',
      stored: {lat: 1, lon: 2, ts: 3, src: 'toString'},
      reads: {lat: 1, lon: 2, ts: 3, src: 'device'},
    },
  ];
  for (const c of cases) {
    it(`${c.name} reads as ${c.reads === null ? 'no location' : 'a location'}`, () => {
      store(c.stored);
      expect(readVesselLocation()).toEqual(c.reads);
    });
  }

  it('reads unparsable text and a missing key as no location', () => {
    expect(readVesselLocation()).toBeNull();
    localStorage.setItem('lt_vehicle_location', '{"lat":1,');
    expect(readVesselLocation()).toBeNull();
  });

  it('is written as JSON and announced, so that it reaches the cloud', () => {
    const announced = vi.fn();
    const stop = onWindowEvent('settings_updated', announced);
    writeVesselLocation({lat: 59.3293, lon: 18.0686, ts: 42, src: 'phone'});
    stop();
    expect(JSON.parse(localStorage.getItem('lt_vehicle_location') ?? '')).toEqual({
      lat: 59.3293,
      lon: 18.0686,
      ts: 42,
      src: 'phone',
    });
    expect(announced).toHaveBeenCalledTimes(1);
    expect(readVesselLocation()).toEqual({lat: 59.3293, lon: 18.0686, ts: 42, src: 'phone'});
  });
});

describe('a written location', () => {
  afterEach(() => vi.restoreAllMocks());

  const fix = {lat: 59.3293, lon: 18.0686, acc: 4, ts: 42, src: 'nmea'} as const;
  const cases: {name: string; written: Parameters<typeof writeVesselLocation>[0]; full?: true; handed: unknown}[] = [
    {name: 'a fix', written: fix, handed: fix},
    {name: 'a fix outside the valid range', written: {...fix, lat: 91}, handed: null},
    {name: 'a fix the full storage drops', written: fix, full: true, handed: fix},
  ];
  for (const c of cases) {
    it(`${c.name}: handed to the watches as ${c.handed === null ? 'nothing' : 'the fix'}, announced once`, () => {
      if (c.full)
        vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        });
      const positions: unknown[] = [];
      const announced = vi.fn();
      const stops = [onVesselPosition((p) => positions.push(p)), onWindowEvent('settings_updated', announced)];
      writeVesselLocation(c.written);
      for (const stop of stops) stop();
      expect(positions).toEqual(c.handed === null ? [] : [c.handed]);
      expect(announced).toHaveBeenCalledTimes(1);
    });
  }
});

describe('formatCoordinates', () => {
  it.each([
    [-33.85678, 151.21, '33.8568° S, 151.2100° E'],
    [59.329323, -18.068581, '59.3293° N, 18.0686° W'],
    [0, 0, '0.0000° N, 0.0000° E'],
  ])('%d, %d gives %s', (lat, lon, text) => {
    expect(formatCoordinates(lat, lon)).toBe(text);
  });
});

describe('formatAge', () => {
  const now = 1_800_000_000_000;
  const s = 1000;
  const h = 3600 * s;
  it.each([
    [0, 'just now'],
    [-5 * s, 'just now'],
    [44 * s, 'just now'],
    [45 * s, '1 min ago'],
    [59 * 60 * s + 29 * s, '59 min ago'],
    [59 * 60 * s + 30 * s, '1 h ago'],
    [47 * h, '47 h ago'],
    [48 * h, '2 d ago'],
    [10 * 24 * h, '10 d ago'],
  ])('%d ms ago reads %s', (age, text) => {
    expect(formatAge(now - age, now)).toBe(text);
  });
});
