// Routing on the grid: round an island, water that is not connected, and unknown water only when
// allowed. Snapping, the search and simplifying are tested beside their modules.

import {describe, expect, it} from 'vitest';

import {boxRing} from '../../testing/planner/fake_tiles';
import {deep, makeId, model, wp} from '../../testing/planner/water_models';
import {routeOnGrid} from './grid_router';
import {buildGrid} from './routing_grid';

describe('routing on the grid', () => {
  it('goes round an island and reports it clear', () => {
    const grid = buildGrid(model({depthAreas: [deep()], landAreas: [[boxRing(40.005, -69.988, 40.015, -69.982)]]}), {
      requiredDepthM: 2,
    });
    const result = routeOnGrid(wp('a', 40.01, -69.995), wp('b', 40.01, -69.975), grid, {makeId});
    expect(result.outcome).toBe('routed');
    expect(result.waypoints[0]!.id).toBe('a');
    expect(result.waypoints.at(-1)!.id).toBe('b');
    expect(result.waypoints.length).toBeGreaterThan(2);
    expect(result.waypoints.slice(1, -1).every((w) => w.via === 'routed' && w.name === '')).toBe(true);
    expect(result.distanceByVerdict.clear).toBeCloseTo(result.distanceM, 6);
    expect(result.distanceM).toBeGreaterThan(result.directDistanceM);
    expect(result.log.at(-1)).toMatch(/^route: \d+\.\d\d km over \d+ segment\(s\) against a 1\.70 km straight line/);
  });

  it('says two lakes are not connected', () => {
    const grid = buildGrid(model({depthAreas: [deep()], landAreas: [[boxRing(40, -69.987, 40.02, -69.983)]]}), {
      requiredDepthM: 2,
    });
    const inWater = routeOnGrid(wp('a', 40.01, -69.995), wp('b', 40.01, -69.975), grid, {makeId});
    expect(inWater.outcome).toBe('no-path');
    expect(inWater.log.at(-1)).toMatch(
      /^no route found through charted, deep-enough water inside this area — \d+ cell\(s\) were examined\. Nothing is drawn as a path\.$/,
    );
    const docks = routeOnGrid(wp('a', 40.01, -69.9866), wp('b', 40.01, -69.9834), grid, {makeId, maxSnapM: 150});
    expect(docks.log.at(-1)).toBe(
      'the water nearest the start and the water nearest the destination are not connected by water this boat can use; no path was computed',
    );
    expect(docks).toMatchObject({outcome: 'no-path', segments: [], distanceM: 0});
    const landlocked = routeOnGrid(wp('a', 40.01, -69.985), wp('b', 40.01, -69.975), grid, {makeId, maxSnapM: 100});
    expect(landlocked.log.at(-1)).toBe(
      'NO-WATER: the start waypoint sits on charted land with no water this boat can use within 100 m of it. No path was computed.',
    );
  });

  it('crosses unknown water only when allowed, and reports it as not known', () => {
    const grid = buildGrid(model(), {requiredDepthM: 2});
    expect(routeOnGrid(wp('a', 40.01, -69.995), wp('b', 40.01, -69.975), grid, {makeId}).outcome).toBe('no-path');
    const allowed = routeOnGrid(wp('a', 40.01, -69.995), wp('b', 40.01, -69.975), grid, {
      makeId,
      allowUnsurveyed: true,
    });
    expect(allowed.outcome).toBe('routed');
    expect(allowed.distanceByVerdict.unknown).toBeCloseTo(allowed.distanceM, 6);
    expect(allowed.log[0]).toBe('unsurveyed water is allowed on this search; any crossing of it is reported as such');
  });
});
