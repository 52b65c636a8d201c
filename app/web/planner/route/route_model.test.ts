import {describe, expect, it} from 'vitest';

import {distance, initialBearing, interpolate} from './geo';
import {newRouteId} from './ids';
import {
  densifyRoute,
  parseRoute,
  placedWaypoints,
  type Route,
  removeWaypoint,
  routeDisplayName,
  routeLegs,
  routeSummary,
  stopCount,
  updateWaypoint,
  type Waypoint,
} from './route_model';

const wp = (id: string, lat: number, lon: number, name = '', via: Waypoint['via'] = 'placed'): Waypoint => ({
  id,
  name,
  lat,
  lon,
  via,
});
const route = (waypoints: Waypoint[], extra: Partial<Route> = {}): Route => ({
  id: 'r',
  name: '',
  waypoints,
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 0,
  ...extra,
});

describe('geometry', () => {
  it('measures a minute of latitude as about a nautical mile and bearings in [0, 360)', () => {
    expect(distance({lat: 0, lon: 0}, {lat: 1 / 60, lon: 0})).toBeCloseTo(1853.2, 0);
    expect(initialBearing({lat: 0, lon: 0}, {lat: 1, lon: 0})).toBe(0);
    expect(initialBearing({lat: 0, lon: 0}, {lat: 0, lon: -1})).toBeCloseTo(270, 6);
    expect(initialBearing({lat: 0, lon: 0}, {lat: -1, lon: 0})).toBeCloseTo(180, 6);
  });

  it('interpolates on the great circle and returns the start for a zero-length leg', () => {
    const mid = interpolate({lat: 0, lon: 0}, {lat: 0, lon: 10}, 0.5);
    expect(mid.lat).toBeCloseTo(0, 9);
    expect(mid.lon).toBeCloseTo(5, 9);
    expect(interpolate({lat: 10, lon: 20}, {lat: 10, lon: 20}, 0.3)).toEqual({lat: 10, lon: 20});
  });

  it('makes ids of 10 lower-case letters and digits', () => {
    for (let i = 0; i < 50; i++) expect(newRouteId()).toMatch(/^[a-z0-9]{10}$/);
  });
});

describe('legs and summary', () => {
  const a = wp('a', 40, -70),
    b = wp('b', 40.1, -70),
    c = wp('c', 40.2, -70);

  it('a route of one waypoint has no legs, no distance and densifies to that point', () => {
    const one = route([a]);
    expect(routeLegs(one)).toEqual([]);
    expect(routeSummary(one)).toMatchObject({distanceM: 0, durationSec: null, legCount: 0, waypointCount: 1});
    expect(densifyRoute(one, 100)).toEqual([{lat: 40, lon: -70}]);
    expect(routeSummary(route([a], {plannedSpeedKts: 5, departAt: 1000}))).toMatchObject({
      durationSec: 0,
      arriveAt: 1000,
    });
  });

  it('times legs with a speed but gives no arrival without a departure', () => {
    const legs = routeLegs(route([a, b, c], {plannedSpeedKts: 6}));
    expect(legs).toHaveLength(2);
    for (const leg of legs) {
      expect(leg.durationSec).toBeCloseTo(leg.distanceM / ((6 * 1852) / 3600), 9);
      expect(leg.arriveAt).toBeNull();
    }
  });

  it('gives arrivals from the departure, and none at all without a speed', () => {
    const timed = routeLegs(route([a, b, c], {plannedSpeedKts: 6, departAt: 1_000_000}));
    expect(timed[1]!.arriveAt).toBe(1_000_000 + Math.round((timed[0]!.durationSec! + timed[1]!.durationSec!) * 1000));
    const summary = routeSummary(route([a, b, c], {departAt: 1_000_000}));
    expect(summary.arriveAt).toBeNull();
    expect(summary.durationSec).toBeNull();
  });
});

describe('densifyRoute', () => {
  it('samples every step and keeps each waypoint', () => {
    const r = route([wp('a', 40, -70), wp('b', 40.01, -70)]);
    const points = densifyRoute(r, 100);
    expect(points).toHaveLength(Math.ceil(distance(r.waypoints[0]!, r.waypoints[1]!) / 100) + 1);
    expect(points.at(-1)).toEqual({lat: 40.01, lon: -70});
  });

  it('grows the step on a long route to stay within 1000 points', () => {
    const r = route([wp('a', 40, -70), wp('b', 42.7, -70)]); // about 300 km
    const points = densifyRoute(r, 100);
    expect(points.length).toBeLessThanOrEqual(1000);
    expect(points.length).toBeGreaterThan(990);
  });

  it('keeps every waypoint of a 2,000-leg route, even past 1000 points', () => {
    const waypoints = Array.from({length: 2001}, (_, i) => wp(`w${i}`, 40 + i * 0.001, -70));
    const points = densifyRoute(route(waypoints), 100);
    expect(points).toHaveLength(2001);
    expect(points.map((p) => p.lat)).toEqual(waypoints.map((w) => w.lat));
  });
});

describe('parseRoute', () => {
  const ids = () => {
    let n = 0;
    return () => `new${++n}`;
  };

  it('reads texts holding numbers, mends missing and repeated ids, and reads via', () => {
    const parsed = parseRoute(
      {
        id: 'r1',
        name: 'Out',
        plannedSpeedKts: 5,
        departAt: 12,
        updatedAt: 'x',
        waypoints: [
          {id: 'a', lat: '40.5', lon: -70},
          {id: 'a', lat: 41, lon: -71, via: 'routed'},
          {lat: 1, lon: 2, via: 'odd'},
        ],
      },
      ids(),
    );
    expect(parsed).toEqual({
      id: 'r1',
      name: 'Out',
      plannedSpeedKts: 5,
      departAt: 12,
      updatedAt: 0,
      waypoints: [wp('a', 40.5, -70), wp('new1', 41, -71, '', 'routed'), wp('new2', 1, 2)],
    });
  });

  it.each([
    ['a list', []],
    ['waypoints that are not a list', {waypoints: {}}],
    [
      'a waypoint at latitude 91',
      {
        waypoints: [
          {lat: 40, lon: 1},
          {lat: 91, lon: 1},
        ],
      },
    ],
    ['an empty text coordinate', {waypoints: [{lat: '', lon: 1}]}],
    ['a waypoint that is not an object', {waypoints: [5]}],
  ])('rejects %s', (_, value) => expect(parseRoute(value)).toBeNull());

  it('drops a speed of 0 and keeps a null waypoint list as empty', () => {
    expect(parseRoute({id: 'x', plannedSpeedKts: 0, waypoints: null})).toMatchObject({
      plannedSpeedKts: null,
      waypoints: [],
    });
  });
});

describe('editing and names', () => {
  const r = route([wp('a', 1, 1, 'Home'), wp('b', 2, 2, '', 'routed'), wp('c', 3, 3, 'Away'), wp('d', 4, 4)]);

  it('changes a waypoint only to a valid position', () => {
    expect(updateWaypoint(r, 'a', {lat: 95})).toBe(r);
    expect(updateWaypoint(r, 'zz', {lat: 5})).toBe(r);
    expect(updateWaypoint(r, 'a', {name: 'Dock'}).waypoints[0]!.name).toBe('Dock');
    expect(removeWaypoint(r, 'b').waypoints.map((w) => w.id)).toEqual(['a', 'c', 'd']);
  });

  it('counts placed waypoints and the stops between the ends', () => {
    expect(placedWaypoints(r).map((w) => w.id)).toEqual(['a', 'c', 'd']);
    expect(stopCount(r)).toBe(1);
  });

  it.each([
    [route([], {name: '  Sunday  '}), 'Sunday'],
    [r, 'Home → Away'],
    [route([wp('a', 1, 1, 'Home'), wp('b', 2, 2, 'Home')]), 'Home'],
    [route([]), 'Empty route'],
    [route([wp('a', 1, 1)]), 'Unnamed route (1 point)'],
    [route([wp('a', 1, 1), wp('b', 1, 2)]), 'Unnamed route (2 points)'],
  ])('names a route %#', (value, name) => expect(routeDisplayName(value)).toBe(name));
});
