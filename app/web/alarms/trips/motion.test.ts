// Speed, course and the track's figures, and how they read in each unit system.

import {describe, expect, it} from 'vitest';

import {
  currentCourse,
  currentSpeed,
  formatCourse,
  formatDuration,
  formatSpeed,
  formatTripDistance,
  type TripPoint,
  trackStats,
} from './motion';

import {isValidVoyageId, newVoyageId, readFlatFixes} from './voyage_api';

const M_PER_DEG = (6371000 * Math.PI) / 180;
/** A point `metres` north of 50° N, 4° W at `ts`. */
const north = (metres: number, ts: number): TripPoint => [ts, 50 + metres / M_PER_DEG, -4];

describe('speed and course', () => {
  it('uses the newest point at least 5 s older than the last', () => {
    // 10 m in the 5 s from 0 to 5000; the point 3 s before the last is too close.
    const track = [north(0, 0), north(6, 2000), north(10, 5000)];
    expect(currentSpeed(track)).toBeCloseTo(2, 5);
    expect(currentCourse(track)).toBeCloseTo(0, 5);
    expect(formatCourse(currentCourse(track) ?? 0)).toBe('000°');
  });

  it('knows neither without a point 5 s older', () => {
    expect(currentSpeed([north(0, 0), north(10, 4999)])).toBeNull();
    expect(currentSpeed([])).toBeNull();
  });

  it('has no course over 4 m', () => {
    expect(currentCourse([north(0, 0), north(4, 10000)])).toBeNull();
  });

  it('reads bearings as three digits', () => {
    expect(formatCourse(359.6)).toBe('000°');
    expect(formatCourse(7.2)).toBe('007°');
    expect(formatCourse(270)).toBe('270°');
  });
});

describe('the track’s figures', () => {
  it('add up the legs, the fastest span of at least 5 s and the average', () => {
    const stats = trackStats([
      {ts: 0, lat: 50, lon: -4},
      {ts: 10000, lat: 50 + 100 / M_PER_DEG, lon: -4},
      // 30 m in 2 s: too short a leg to count as the top speed (15 m/s) by itself; the last fix
      // counts against the newest one at least 5 s older, as the current speed does.
      {ts: 12000, lat: 50 + 130 / M_PER_DEG, lon: -4},
    ]);
    expect(stats.fixCount).toBe(3);
    expect(stats.distanceM).toBeCloseTo(130, 5);
    expect(stats.maxSpeedMps).toBeCloseTo(130 / 12, 5);
    expect(stats.durationMs).toBe(12000);
    expect(stats.avgSpeedMps).toBeCloseTo(130 / 12, 5);
  });

  // A boat at 3 m/s, fixes every 2 s, with the GPS jumping 2 km away for one fix or two.
  const boat = (i: number) => ({ts: i * 2000, lat: 50 + (i * 6) / M_PER_DEG, lon: -4});
  const away = (i: number) => ({...boat(i), lat: boat(i).lat + 2000 / M_PER_DEG});
  it.each([
    ['one fix jumps away and back', [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map((i) => (i === 5 ? away(i) : boat(i)))],
    [
      'two fixes far from each other and the track',
      [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map((i) => (i === 4 ? away(i) : i === 6 ? {...away(i), lon: -3.9} : boat(i))),
    ],
  ])('leave out a GPS jump from the distance, the top speed and the average alike: %s', (_, fixes) => {
    const stats = trackStats(fixes);
    // Ten legs of 6 m, less those across the jump, over 20 s: about 3 m/s at most, never more.
    expect(stats.distanceM).toBeLessThanOrEqual(60.5);
    expect(stats.distanceM).toBeGreaterThan(40);
    expect(stats.maxSpeedMps).toBeLessThanOrEqual(3.05);
    expect(stats.avgSpeedMps).toBeLessThanOrEqual(3.05);
    expect(stats.avgSpeedMps).toBeLessThanOrEqual(stats.maxSpeedMps + 0.01);
    expect(stats.durationMs).toBe(20000);
    expect(stats.fixCount).toBe(11);
  });

  it('follow a position that really moved: two fixes that agree start the track anew there', () => {
    const fixes = [boat(0), boat(1), boat(2), away(3), away(4), away(5), away(6)];
    // 12 m before the move, 18 m after it; the 2 km across is not travel.
    expect(trackStats(fixes).distanceM).toBeCloseTo(30, 0);
    expect(currentSpeed(fixes.map((f) => [f.ts, f.lat, f.lon]))).toBeCloseTo(3, 1);
  });

  it('judge the current speed without a jump at the end of the track', () => {
    const track = [0, 1, 2, 3, 4].map((i) => boat(i)).map((f): TripPoint => [f.ts, f.lat, f.lon]);
    const jumped = away(5);
    expect(currentSpeed([...track, [jumped.ts, jumped.lat, jumped.lon]])).toBeCloseTo(3, 1);
  });

  it('are zeros below two points', () => {
    expect(trackStats([{ts: 1, lat: 1, lon: 1}])).toEqual({
      fixCount: 1,
      distanceM: 0,
      maxSpeedMps: 0,
      avgSpeedMps: 0,
      durationMs: 0,
    });
  });
});

describe('the units', () => {
  it.each([
    ['imperial', 1609.344, '1.0 mi', 1, '2.2 mph'],
    ['metric', 1500, '1.5 km', 1, '3.6 km/h'],
  ])('%s', (unit, metres, distance, speed, speedText) => {
    expect(formatTripDistance(metres, unit)).toBe(distance);
    expect(formatSpeed(speed, unit)).toBe(speedText);
  });

  it.each([
    [59000, '59 s'],
    [60000, '1 min'],
    [3599000, '59 min'],
    [3600000, '1 h 0 min'],
    [(23 * 60 + 59) * 60000, '23 h 59 min'],
    [(49 * 60 + 5) * 60000, '2 d 1 h'],
  ])('%d ms reads %s', (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe('voyage ids and fix lists', () => {
  it('are the start time in 13 digits, "_" and 6 characters', () => {
    const id = newVoyageId(1_700_000_000_123.7, () => 0.5);
    expect(id).toBe('1700000000123_ssssss');
    expect(isValidVoyageId(id)).toBe(true);
    expect(newVoyageId(5, () => 0)).toBe('0000000000005_aaaaaa');
    for (const bad of ['170000000012_abcdef', '1700000000123_ABCDEF', '1700000000123-abcdef', 7]) {
      expect(isValidVoyageId(bad)).toBe(false);
    }
  });

  it('skip triples that are not fixes and a trailing incomplete one', () => {
    expect(readFlatFixes([1, 50, -4, 2, 91, 0, 3, 'x', 0, 4, 10, 181, 5, 1, 1, 6, 7])).toEqual([
      {ts: 1, lat: 50, lon: -4},
      {ts: 5, lat: 1, lon: 1},
    ]);
    expect(readFlatFixes({fixes: []})).toEqual([]);
  });
});
