// The charted channels opened through the grid: a clean lane as passable water, one near a danger as
// caution water.

import {describe, expect, it} from 'vitest';

import {boxRing} from '../../testing/planner/fake_tiles';
import {BOX, classAtPoint, deep, makeId, model, wp} from '../../testing/planner/water_models';
import {laneChartedDepth} from './channel_lanes';
import {routeOnGrid} from './grid_router';
import {buildGrid} from './routing_grid';

it('opens a danger-free channel as passable, and one within 50 m of a wreck only as caution water', () => {
  const land = [[boxRing(40, -70, 40.02, -69.97)]];
  const channelDepth = [deep({minLat: 40.0095, minLon: -70, maxLat: 40.0105, maxLon: -69.97}, 5, 9)];
  const lane = {
    id: 'l1',
    band: 5,
    name: 'Cut',
    points: [
      [-69.999, 40.01],
      [-69.971, 40.01],
    ] as [number, number][],
  };
  const clear = buildGrid(model({landAreas: land, depthAreas: channelDepth, corridors: [lane]}), {requiredDepthM: 2});
  expect(classAtPoint(clear, 40.01, -69.985)).toBe('passable');
  expect(classAtPoint(clear, 40.015, -69.985)).toBe('land');
  expect(clear.log).toContainEqual(
    expect.stringMatching(
      /^channel centerlines: 1 of 1 lane\(s\) charted deep enough for this boat; \d+ cell\(s\) opened along them$/,
    ),
  );
  const wreck = {
    layerId: 36,
    objectClass: 'WRECKS' as const,
    geometryKind: 'point' as const,
    objectId: 9,
    vertices: [[-69.985, 40.0103]] as [number, number][],
    valsouM: 1,
    objnam: null,
  };
  const marked = buildGrid(model({landAreas: land, depthAreas: channelDepth, corridors: [lane], hazards: [wreck]}), {
    requiredDepthM: 2,
  });
  expect(classAtPoint(marked, 40.01, -69.99)).toBe('caution');
  expect(marked.log.at(-1)).toMatch(
    /; 1 segment\(s\) pass within 50 m of a charted danger and are opened only as MARKED caution water$/,
  );
  const routed = routeOnGrid(wp('a', 40.01, -69.998), wp('b', 40.01, -69.972), marked, {makeId});
  expect(routed.outcome).toBe('routed');
  expect(routed.distanceByCellClass.caution).toBeGreaterThan(0);
});

describe("a lane's charted depth", () => {
  const lane: [number, number][] = [
    [-69.999, 40.01],
    [-69.971, 40.01],
  ];
  it.each<[string, ReturnType<typeof deep>[], number | null]>([
    ['the smallest depth of the areas along it', [deep(BOX, 8, 5), deep({...BOX, minLon: -69.98}, 5, 5)], 5],
    ['the highest band over a point, not its smallest depth', [deep(BOX, 3, 5), deep(BOX, 7, 7)], 7],
    ['none when under 80 % of it lies in a depth area', [deep({...BOX, maxLon: -69.99}, 8, 5)], null],
    ['none with no depth area at all', [], null],
  ])('is %s', (_, depthAreas, depth) => {
    expect(laneChartedDepth({depthAreas}, lane)).toBe(depth);
  });
});
