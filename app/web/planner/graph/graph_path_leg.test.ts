// A graph path made a leg: each run of one class kept as its ends, a change of class a corner of
// its own, every stretch judged by its edges, and what the log says of it.

import {expect, it} from 'vitest';

import {chain, env, graphOf, layGraphTiles, wp} from '../../testing/planner/graph_bed';
import {distance} from '../route/geo';
import {assembleGraphLeg} from './graph_path_leg';
import {searchGraph} from './graph_search';

layGraphTiles();

it('keeps each run of one class as its ends and judges it by its edges', async () => {
  // Four charted edges, then four with no depth, along one row.
  const graph = graphOf([...chain(40, -70, 4, 6), ...chain(40, -69.996, 4, null)]);
  const start = wp('a', 40, -70);
  const goal = wp('b', 40, -69.992);
  const log: string[] = [];
  const path = searchGraph(graph, start, goal, {requiredDepthM: 2, allowUnsurveyed: true, log});
  expect(path?.legs).toHaveLength(8);
  let ids = 0;
  const box = {minLat: 39.995, maxLat: 40.005, minLon: -70.006, maxLon: -69.986};
  const leg = await assembleGraphLeg(
    start,
    goal,
    path!,
    graph,
    null,
    null,
    [],
    box,
    2,
    distance(start, goal),
    {
      env: env(),
      makeId: () => `r${++ids}`,
    },
    log,
  );
  expect(leg.waypoints.map((w) => [w.id, w.lon.toFixed(3)])).toEqual([
    ['a', '-70.000'],
    ['r1', '-69.996'],
    ['b', '-69.992'],
  ]);
  expect(leg.segments.map((s) => [s.cellClass, s.verdict, s.cellCount, s.cellsWithNoChartedDepth])).toEqual([
    ['passable', 'clear', 4, 0],
    ['unknown', 'unknown', 4, 4],
  ]);
  expect(leg.segments[0]?.shallowestChartedDepthM).toBe(6);
  expect(leg.distanceByVerdict.clear + leg.distanceByVerdict.unknown).toBeCloseTo(leg.distanceM, 6);
  expect(log).toContainEqual(
    expect.stringMatching(
      /^path simplified: 8 graph edge\(s\) → 2 segment\(s\), .* \(the land mask was unavailable, so no chords were pulled — the mesh’s own vertices stand\)$/,
    ),
  );
});
