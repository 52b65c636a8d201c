// The anchor watch's judgement: a fix through a ring with its accuracy as slack, the warning ring
// beside the alarm ring, the feed judged from the hub's heartbeat or the last fix, and the figures;
// and the distance it judges by and whole tracks through its rings, from the cases the hub's is
// tested from too.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {describe, expect, it} from 'vitest';

import type {VesselLocation} from '../../base/events';
import type {Heartbeat} from '../live_feed/live_reply';
import type {AnchorConfig} from './anchor_config';
import {INITIAL_RING, type RingState, stepAnchor, stepRing, watchFeedState} from './anchor_judgement';
import {distanceM, type LatLon} from './geo';
import {formatArmedFor, unitDistance, watchFeedText} from './texts';

const ANCHOR = {lat: 50, lon: -4};
// Metres of latitude per degree on the watches' sphere.
const M_PER_DEG = (6371000 * Math.PI) / 180;
/** A fix `metres` north of the anchor. */
const north = (metres: number, ts: number, acc?: number) => ({
  lat: ANCHOR.lat + metres / M_PER_DEG,
  lon: ANCHOR.lon,
  ts,
  ...(acc === undefined ? {} : {acc}),
});
const ring = {...ANCHOR, radiusM: 30};

function run(fixes: ReturnType<typeof north>[], from: RingState = INITIAL_RING) {
  let state = from;
  const alarms: boolean[] = [];
  for (const fix of fixes) {
    const step = stepRing(state, ring, fix);
    state = step.state;
    alarms.push(step.alarm);
  }
  return {state, alarms};
}

describe('a ring', () => {
  it.each([
    ['one fix 31 m out with 5 m accuracy', [north(31, 1, 5)], 'holding', [false]],
    ['a second fix outside in a row', [north(31, 1, 5), north(32, 2, 5)], 'dragging', [false, true]],
    ['one fix 40 m out with 5 m accuracy', [north(40, 1, 5)], 'dragging', [true]],
    ['one fix 31 m out without accuracy', [north(31, 1)], 'dragging', [true]],
    [
      'outside, then inside, then outside',
      [north(31, 1, 5), north(10, 2, 5), north(31, 3, 5)],
      'holding',
      [false, false, false],
    ],
  ] as const)('%s: %s', (_name, fixes, status, alarms) => {
    const result = run([...fixes]);
    expect(result.state.status).toBe(status);
    expect(result.alarms).toEqual(alarms);
  });

  it('ends a drag on one fix well inside, or two inside in a row', () => {
    const dragging = run([north(40, 1, 5)]).state;
    expect(run([north(20, 2, 5)], dragging).state.status).toBe('holding');
    // 28 + 5 > 30: not well enough inside alone, but a second inside fix settles it.
    expect(run([north(28, 2, 5)], dragging).state.status).toBe('dragging');
    expect(run([north(28, 2, 5), north(27, 3, 5)], dragging).state.status).toBe('holding');
  });

  it('ignores a fix not later than the last one judged', () => {
    const {state} = run([north(10, 5)]);
    expect(stepRing(state, ring, north(100, 5))).toEqual({state, alarm: false});
    expect(stepRing(state, ring, north(100, 4))).toEqual({state, alarm: false});
  });

  it('carries the whole-metre distance and the fix time', () => {
    expect(run([north(12.4, 7)]).state).toEqual({
      status: 'holding',
      distanceM: 12,
      outsideCount: 0,
      insideCount: 1,
      lastFixTs: 7,
    });
  });
});

describe('the alarm and the warning ring', () => {
  const config: AnchorConfig = {...ANCHOR, radiusM: 30, warnRadiusM: 20, armedTs: 1, src: 'nmea'};
  const initial = {alarm: INITIAL_RING, warn: INITIAL_RING};

  it('warns past the warning ring while the alarm ring holds', () => {
    const step = stepAnchor(initial, config, north(25, 1));
    expect(step).toMatchObject({alarm: false, warn: true, warnEvaluated: true, recovered: false});
  });

  it('leaves the warning ring alone while the alarm ring drags, and tells of the recovery', () => {
    const dragging = stepAnchor(initial, config, north(45, 1));
    expect(dragging).toMatchObject({alarm: true, warn: false, warnEvaluated: false});
    expect(dragging.state.warn).toBe(INITIAL_RING);
    const back = stepAnchor(dragging.state, config, north(5, 2));
    expect(back).toMatchObject({recovered: true, warnEvaluated: true, warn: false});
  });

  it('without a warning ring runs only the alarm ring', () => {
    const {warnRadiusM: _none, ...plain} = config;
    expect(stepAnchor(initial, plain, north(25, 1)).warnEvaluated).toBe(false);
  });
});

describe('the feed', () => {
  const heartbeat = (at: number, sig: string, extra: Partial<Heartbeat> = {}): Heartbeat => ({
    at,
    sig,
    fixValid: true,
    unreliable: false,
    ...extra,
  });
  const base = {fixAt: null, armedTs: 1000, heartbeat: null, signature: '1000', now: 1000, staleMs: 600000};

  it.each([
    ['a matching heartbeat of 10 minutes ago', {heartbeat: heartbeat(0, '1000'), now: 600000}, 'ok', 'heartbeat'],
    ['a matching heartbeat older than 10 minutes', {heartbeat: heartbeat(0, '1000'), now: 600001}, 'lost', 'heartbeat'],
    [
      'a matching heartbeat without a valid fix',
      {heartbeat: heartbeat(0, '1000', {unreliable: true}), now: 1},
      'unreliable',
      'heartbeat',
    ],
    // A heartbeat for an older arming is no judgement of this watch: the last fix decides.
    [
      'a heartbeat of another arming, a fresh fix',
      {heartbeat: heartbeat(0, '999'), fixAt: 5000, now: 6000},
      'ok',
      'fix',
    ],
    ['no fix yet', {now: 2000}, 'lost', 'fix'],
    ['a fix older than 10 minutes', {fixAt: 2000, now: 602001}, 'lost', 'fix'],
    // Arming on an old fix does not make it fresh: the fix counts from its own time.
    ['a fix from 9 minutes before arming, a minute on', {fixAt: 1000, armedTs: 541000, now: 601001}, 'lost', 'fix'],
    ['a signature of nothing armed', {heartbeat: heartbeat(0, '0'), signature: '0', fixAt: 5, now: 10}, 'ok', 'fix'],
  ] as const)('%s: %s by %s', (_name, input, state, source) => {
    expect(watchFeedState({...base, ...input})).toEqual({state, source});
  });

  it('says when the hub last checked in, how far it puts the vessel and whether the fix is good', () => {
    const hb = heartbeat(0, '1', {distFromCenterM: 12.6, unreliable: true});
    expect(watchFeedText({state: 'unreliable', source: 'heartbeat'}, hb, null, 42000)).toBe(
      'checked in 42 s ago · 13 m from anchor · fix unreliable',
    );
    expect(watchFeedText({state: 'lost', source: 'heartbeat'}, hb, null, 3 * 3600000)).toBe('no check-in for 3 h ago');
    expect(watchFeedText({state: 'ok', source: 'fix'}, null, null, 1)).toBe('none yet');
    expect(watchFeedText({state: 'ok', source: 'fix'}, null, 0 + 1, 5 * 60000)).toBe('5 min ago');
  });
});

describe('the figures', () => {
  // One unit system at a time, the vessel's: never metres and feet side by side.
  it.each([
    [30, '30 m', '98 ft'],
    [999.6, '1000 m', '3280 ft'],
    [1000, '1.0 km', '3281 ft'],
    [1609.344, '1.6 km', '1.0 mi'],
    [2450, '2.5 km', '1.5 mi'],
  ])('%d m reads %s, or %s', (metres, metric, imperial) => {
    expect(unitDistance(metres, 'metric')).toBe(metric);
    expect(unitDistance(metres, 'imperial')).toBe(imperial);
  });

  it.each([
    [20000, 'just armed'],
    [45 * 60000, '45 min'],
    [120 * 60000, '2 h'],
    [135 * 60000, '2 h 15 min'],
    [(26 * 60 + 10) * 60000, '1 d 2 h'],
  ])('armed %d ms ago reads %s', (ago, text) => {
    expect(formatArmedFor(0, ago)).toBe(text);
  });
});

describe('the distance a fix is judged by', () => {
  interface DistanceCase {
    name: string;
    from: {lat: number; lon: number};
    to: {lat: number; lon: number};
    metres: number;
  }
  const shared = JSON.parse(
    readFileSync(resolve(import.meta.dirname, '../../../../common/testdata/anchor_distance.json'), 'utf8'),
  ) as {cases: DistanceCase[]};

  // The cases of hub/position/anchor_judgement_test.cpp too.
  it.each(shared.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    expect(Math.abs(distanceM(c.from, c.to) - c.metres)).toBeLessThanOrEqual(Math.max(1e-6, c.metres * 1e-6));
  });
});

describe('the tracks the hub judges too', () => {
  interface TrackFix {
    m: number | null;
    acc?: number;
    hdop?: number;
    sats?: number;
    age?: number;
    ts?: number;
  }
  interface Track {
    name: string;
    radiusM: number;
    warnM?: number;
    fixes: TrackFix[];
    events?: string[];
    why?: string;
    hub?: string[];
    page?: string[];
  }
  const file = JSON.parse(
    readFileSync(resolve(import.meta.dirname, '../../../../common/testdata/anchor_tracks.json'), 'utf8'),
  ) as {anchor: LatLon; tracks: Track[]; differences: Track[]};

  /**
   * What each fix of a track raises here: "k drag", "k recovered", "k warn", for fix k counted from
   * 1. A fix becomes what the page judges, the vessel's position: a place, an accuracy and a time.
   */
  function pageEvents(track: Track): string[] {
    const config: AnchorConfig = {
      ...file.anchor,
      radiusM: track.radiusM,
      armedTs: 1,
      src: 'nmea',
      ...(track.warnM ? {warnRadiusM: track.warnM} : {}),
    };
    let rings = {alarm: INITIAL_RING, warn: INITIAL_RING};
    const raised: string[] = [];
    track.fixes.forEach((fix, i) => {
      const k = i + 1;
      const position: VesselLocation = {
        lat: fix.m === null ? Number.NaN : file.anchor.lat + fix.m / M_PER_DEG,
        lon: file.anchor.lon,
        ts: fix.ts ?? k,
        src: 'nmea',
        ...(fix.acc === undefined ? {} : {acc: fix.acc}),
      };
      const step = stepAnchor(rings, config, position);
      rings = step.state;
      if (step.alarm) raised.push(`${k} drag`);
      if (step.recovered) raised.push(`${k} recovered`);
      if (step.warn) raised.push(`${k} warn`);
    });
    return raised;
  }

  // The tracks of hub/position/anchor_judgement_test.cpp too: both raise the same from each.
  it.each(file.tracks.map((track) => [track.name, track] as const))('%s', (_name, track) => {
    expect(pageEvents(track)).toEqual(track.events);
  });

  // Where the two are meant to judge apart, each named with why: the page raises its own list, and
  // the two lists do differ.
  it.each(file.differences.map((difference) => [difference.name, difference] as const))(
    'apart from the hub, as meant: %s',
    (_name, difference) => {
      expect(pageEvents(difference)).toEqual(difference.page);
      expect(difference.page).not.toEqual(difference.hub);
      expect(difference.why).toBeTruthy();
    },
  );
});
