import {describe, expect, it, vi} from 'vitest';

import {depthUnit, loadPlannerSettings, parsePlannerSettings, savePlannerSettings} from './planner_settings';
import type {Route} from './route_model';
import {
  CURRENT_ROUTE_KEY,
  clearCurrentRoute,
  loadLibrary,
  parseCurrentRoute,
  parseLibrary,
  resolveTrip,
  saveCurrentRoute,
  saveLibrary,
  TRIP_LIBRARY_KEY,
  tripAsRoute,
  tripDisplayName,
  tripTotals,
  upsertRoute,
} from './trip_library';

const route = (id: string, points: [number, number, string?][]): Route => ({
  id,
  name: '',
  plannedSpeedKts: 5,
  departAt: null,
  updatedAt: 0,
  waypoints: points.map(([lat, lon, name], i) => ({id: `${id}${i}`, name: name ?? '', lat, lon, via: 'placed'})),
});

describe('the library store', () => {
  it('drops an unreadable route and a repeated id, counting each, and keeps the rest', () => {
    localStorage.setItem(
      TRIP_LIBRARY_KEY,
      JSON.stringify({
        routes: [
          route('a', [[1, 1]]),
          {id: 'bad', waypoints: [{lat: 91, lon: 0}]},
          route('a', [[2, 2]]),
          route('b', [[3, 3]]),
        ],
        trips: [{id: 't', routeIds: ['a', 'a', '', 5, 'b']}, {id: 't'}, {id: 'u', routeIds: 'a'}, 7],
      }),
    );
    const library = loadLibrary();
    expect(library.routes.map((r) => r.id)).toEqual(['a', 'b']);
    expect(library.routes[0]!.waypoints[0]!.lat).toBe(1);
    expect(library.droppedRoutes).toBe(2);
    expect(library.trips).toEqual([{id: 't', name: '', routeIds: ['a', 'b'], updatedAt: 0}]);
    expect(library.droppedTrips).toBe(3);
  });

  it.each([[null], ['text'], [{routes: {}}]])('reads %j as the empty library', (value) => {
    expect(parseLibrary(value)).toEqual({routes: [], trips: [], droppedRoutes: 0, droppedTrips: 0});
  });

  it('saving the current route puts it first in the library and announces it', () => {
    const listener = vi.fn();
    window.addEventListener('settings_updated', listener);
    saveLibrary(upsertRoute(upsertRoute(parseLibrary({}), route('x', [[1, 1]])), route('y', [[2, 2]])));
    saveCurrentRoute(route('x', [[5, 5]]));
    window.removeEventListener('settings_updated', listener);
    expect(loadLibrary().routes.map((r) => [r.id, r.waypoints[0]!.lat])).toEqual([
      ['x', 5],
      ['y', 2],
    ]);
    expect(parseCurrentRoute(localStorage.getItem(CURRENT_ROUTE_KEY))?.id).toBe('x');
    expect(JSON.parse(localStorage.getItem(TRIP_LIBRARY_KEY)!)).not.toHaveProperty('droppedRoutes');
    expect(listener).toHaveBeenCalled();
    clearCurrentRoute();
    expect(localStorage.getItem(CURRENT_ROUTE_KEY)).toBe('');
    expect(parseCurrentRoute(localStorage.getItem(CURRENT_ROUTE_KEY))).toBeNull();
  });
});

describe('trips', () => {
  const a = route('a', [
    [40, -70, ' Home '],
    [40.1, -70],
  ]);
  const b = route('b', [
    [40.1002, -70],
    [40.2, -70, 'Away'],
  ]);
  const c = route('c', [
    [41, -70],
    [41.1, -70],
  ]);
  const library = {routes: [a, b, c], trips: [], droppedRoutes: 0, droppedTrips: 0};

  it('resolves routes in trip order, missing ids and gaps over 50 m', () => {
    const resolved = resolveTrip(library, {id: 't', name: '', routeIds: ['a', 'gone', 'b', 'c'], updatedAt: 9});
    expect(resolved.routes.map((r) => r.id)).toEqual(['a', 'b', 'c']);
    expect(resolved.missingRouteIds).toEqual(['gone']);
    expect(resolved.gaps).toHaveLength(1);
    expect(resolved.gaps[0]).toMatchObject({afterIndex: 1, fromRouteId: 'b', toRouteId: 'c'});
    const totals = tripTotals(resolved);
    expect(totals.hasHoles).toBe(true);
    expect(totals.gapDistanceM).toBeCloseTo(resolved.gaps[0]!.distanceM, 6);
    expect(totals.routeCount).toBe(3);
  });

  it('joins routes into one path without the repeated joint and names the trip by its ends', () => {
    const resolved = resolveTrip(library, {id: 't', name: '', routeIds: ['a', 'b'], updatedAt: 9});
    const path = tripAsRoute(resolved);
    expect(path.id).toBe('trip:t');
    expect(path.waypoints.map((w) => w.id)).toEqual(['a0', 'a1', 'b1']);
    expect(path.updatedAt).toBe(9);
    expect(tripDisplayName(resolved.trip, resolved.routes)).toBe('Home → Away');
    expect(tripDisplayName({...resolved.trip, routeIds: []}, [])).toBe('Empty trip');
    expect(tripDisplayName(resolved.trip, [a, c])).toBe('2 routes');
  });
});

describe('planner settings', () => {
  it.each([
    [{draftM: '2.5'}, {draftM: 2.5}],
    [{draftM: 31}, {draftM: null}],
    [
      {draftM: 0, keelClearanceM: 10, vesselHeightM: 61, defaultSpeedKts: 80},
      {draftM: null, keelClearanceM: 10, vesselHeightM: null, defaultSpeedKts: 80},
    ],
    [
      {distanceUnit: 'furlongs', routingModel: 'graph'},
      {distanceUnit: 'nautical', routingModel: 'graph'},
    ],
  ])('reads %j', (stored, expected) => expect(parsePlannerSettings(stored)).toMatchObject(expected));

  // Units nobody picked are the vessel's: a metric boat is planned in km and km/h, as its trips are
  // logged, and its draft is in metres once any planner setting is saved.
  it.each([
    [null, null, 'nautical', 'ft'],
    ['imperial', null, 'nautical', 'ft'],
    ['metric', null, 'metric', 'm'],
    ['metric', {draftM: 1.4}, 'metric', 'm'],
    ['metric', {distanceUnit: 'nautical'}, 'nautical', 'ft'],
    ['imperial', {distanceUnit: 'metric'}, 'metric', 'm'],
  ] as const)('on a vessel in %s units with %j stored, plans in %s with depths in %s', (app, stored, units, depth) => {
    if (app !== null) localStorage.setItem('lt_unit', app);
    if (stored !== null) localStorage.setItem('lt_planner_settings', JSON.stringify(stored));
    expect(loadPlannerSettings().distanceUnit).toBe(units);
    expect(depthUnit()).toBe(depth);
    savePlannerSettings({...loadPlannerSettings(), draftM: 2});
    expect(loadPlannerSettings().distanceUnit).toBe(units);
    expect(depthUnit()).toBe(depth);
  });

  it('takes the depth unit from the planner units, else from the app-wide unit', () => {
    expect(depthUnit()).toBe('ft');
    localStorage.setItem('lt_unit', 'metric');
    expect(depthUnit()).toBe('m');
    savePlannerSettings({...loadPlannerSettings(), distanceUnit: 'statute'});
    expect(depthUnit()).toBe('ft');
    savePlannerSettings({...loadPlannerSettings(), distanceUnit: 'metric', draftM: 99});
    expect(depthUnit()).toBe('m');
    expect(loadPlannerSettings().draftM).toBeNull();
  });
});
