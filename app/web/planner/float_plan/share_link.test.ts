import {describe, expect, it} from 'vitest';
import {decodeShareToken} from '../../testing/share_token';
import type {DepthCheckResult, DepthSample} from '../depth_check/depth_check';
import type {Route, Waypoint} from '../route/route_model';
import {linkPayload, shareLink} from './share_link';

const wp = (lat: number, lon: number, name = '', via: Waypoint['via'] = 'placed'): Waypoint => ({
  id: `w${lat}`,
  name,
  lat,
  lon,
  via,
});

const route = (waypoints: Waypoint[], extra: Partial<Route> = {}): Route => ({
  id: 'r1',
  name: '',
  waypoints,
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 0,
  ...extra,
});

const tokenOf = (link: string | null) => {
  expect(link).toMatch(/^https:\/\/planner\.test\/#r=1\.[A-Za-z0-9_-]+$/);
  return decodeShareToken((link as string).split('#r=')[1] as string);
};
const address = 'https://planner.test/';

describe('shareLink', () => {
  it('round-trips waypoints rounded to 5 decimals, with no departure when unset', () => {
    const payload = tokenOf(
      shareLink(
        route([wp(42.1234567, -87.7654321), wp(42.2, -87.8, 'Harbour'), wp(42.3, -87.9, '', 'routed')], {
          plannedSpeedKts: 6.256,
        }),
        null,
        {address},
      ),
    );
    expect(payload).toEqual({
      w: [
        [42.12346, -87.76543],
        [42.2, -87.8, 'Harbour'],
        [42.3, -87.9, '', 1],
      ],
      s: 6.26,
    });
    expect(payload).not.toHaveProperty('d');
  });

  it('cuts names to 60 characters and keeps speed and departure only within their limits', () => {
    const long = 'N'.repeat(80);
    const cases: [Partial<Route>, Record<string, unknown>][] = [
      [{name: long}, {n: 'N'.repeat(60)}],
      [{plannedSpeedKts: 81}, {}],
      [
        {plannedSpeedKts: 80, departAt: 1700000000000.4},
        {s: 80, d: 1700000000000},
      ],
      [{departAt: 253402300800000}, {}],
    ];
    for (const [extra, expected] of cases) {
      const {w: _w, ...rest} = linkPayload(route([wp(1, 2, long)], extra));
      expect(rest).toEqual(expected);
      expect(linkPayload(route([wp(1, 2, long)], extra)).w[0]).toEqual([1, 2, 'N'.repeat(60)]);
    }
  });

  it('offers no link for no waypoints or more than 200', () => {
    const many = (n: number) => Array.from({length: n}, (_, i) => wp(i / 10, 0));
    expect(shareLink(route([]), null, {address})).toBeNull();
    expect(shareLink(route(many(201)), null, {address})).toBeNull();
    expect(shareLink(route(many(200)), null, {address})).not.toBeNull();
  });

  it('carries the depth findings as runs and dangers', () => {
    const sample = (lat: number, verdict: DepthSample['verdict'], depthM: number | null = null): DepthSample => ({
      lat,
      lon: 0,
      verdict,
      depthM,
    });
    const result = {
      draftM: 1.234,
      keelClearanceM: 0.5,
      samples: [
        sample(1, 'clear', 9),
        sample(2, 'shallow', 1.5),
        sample(3, 'shallow', 1.111),
        sample(4, 'unknown'),
        sample(5, 'clear', 8),
        sample(6, 'hazard', 3),
      ],
      hazardCheck: {
        hazards: [{hazard: {lat: 1.000001, lon: 2, objectClass: 'WRECKS', watlev: 3, valsouM: 2.345}}],
      },
    } as unknown as DepthCheckResult;
    const payload = linkPayload(route([wp(1, 0), wp(6, 0)]), result, 1234.6);
    expect(payload.c).toEqual({
      d: 1.23,
      k: 0.5,
      t: 1235,
      r: [
        ['s', 1.11, 2, 0, 3, 0],
        ['u', null, 4, 0],
        ['h', 3, 6, 0],
      ],
      z: [[1, 2, 'WRECKS', 3, 2.35]],
    });
    expect(linkPayload(route([wp(1, 0)]), {...result, draftM: null}).c).toBeUndefined();
  });

  it('refuses tokens that are not its own', () => {
    expect(decodeShareToken('2.e30')).toBeNull();
    expect(decodeShareToken('1.!!!')).toBeNull();
    expect(decodeShareToken('1.e30')).toBeNull();
  });
});
