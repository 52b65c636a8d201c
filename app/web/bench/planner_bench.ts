// The planner's routers against their speed goals on this machine: the grid router on a
// 1,000 × 1,000-cell grid with a long detour (under 2 s), how it grows from 250², and the graph
// router on a 100,000-edge graph (under 1 s). Figures are medians of a few runs.

import {cpus, loadavg} from 'node:os';
import {makeArea, type Ring} from '../planner/charts/common';
import type {GraphEdge, RoutingGraph} from '../planner/charts/graph_tiles';
import {searchGraph} from '../planner/graph/graph_search';
import {routeOnGrid} from '../planner/grid/grid_router';
import {buildGrid} from '../planner/grid/routing_grid';
import type {WaterModel} from '../planner/grid/water_model';
import {METRES_PER_DEG_LAT, metresPerDegLon} from '../planner/route/geo';
import type {Waypoint} from '../planner/route/route_model';

const ROUNDS = 3;

function median(values: number[]): number {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[sorted.length >> 1]!;
}

function time<T>(run: () => T): {ms: number; value: T} {
  const times: number[] = [];
  let value: T | undefined;
  for (let i = 0; i < ROUNDS; i++) {
    const t0 = performance.now();
    value = run();
    times.push(performance.now() - t0);
  }
  return {ms: median(times), value: value!};
}

const wp = (id: string, lat: number, lon: number): Waypoint => ({id, name: '', lat, lon, via: 'placed'});

/**
 * A square box of n × n cells of 60 m, charted deep, with two walls of land that force a
 * serpentine: up the west third, down through the middle, up the east third.
 */
function detourModel(n: number): {model: WaterModel; start: Waypoint; goal: Waypoint} {
  const lat0 = 40,
    lon0 = -70;
  const dLat = (n * 60) / METRES_PER_DEG_LAT,
    dLon = (n * 60) / metresPerDegLon(lat0 + dLat / 2);
  const bbox = {minLat: lat0, maxLat: lat0 + dLat, minLon: lon0, maxLon: lon0 + dLon};
  const ring = (a: number, b: number, c: number, d: number): Ring => [
    [lon0 + a * dLon, lat0 + b * dLat],
    [lon0 + c * dLon, lat0 + b * dLat],
    [lon0 + c * dLon, lat0 + d * dLat],
    [lon0 + a * dLon, lat0 + d * dLat],
    [lon0 + a * dLon, lat0 + b * dLat],
  ];
  const model: WaterModel = {
    bbox,
    depthAreas: [makeArea([ring(0, 0, 1, 1)], 10, 5)],
    landAreas: [[ring(0.33, 0, 0.34, 0.95)], [ring(0.66, 0.05, 0.67, 1)]],
    unsurveyedAreas: [],
    hazards: [],
    unplaceableHazardCount: 0,
    landMask: null,
    corridors: [],
    survey: null,
    complete: true,
    failures: [],
    requestCount: 0,
    log: [],
  };
  return {
    model,
    start: wp('s', lat0 + 0.02 * dLat, lon0 + 0.02 * dLon),
    goal: wp('g', lat0 + 0.98 * dLat, lon0 + 0.98 * dLon),
  };
}

function gridBench(): void {
  console.log('planner grid router (60 m cells, two walls forcing a serpentine detour):');
  const rows: {n: number; ms: number}[] = [];
  for (const n of [250, 500, 1000]) {
    const {model, start, goal} = detourModel(n);
    const grid = time(() => buildGrid(model, {requiredDepthM: 2, cellM: 60, maxCells: 1_100_000}));
    const route = time(() => routeOnGrid(start, goal, grid.value, {}));
    const expanded = /search: (\d+) cell/.exec(route.value.log.join('\n'))?.[1] ?? '?';
    rows.push({n, ms: route.ms});
    console.log(
      `  ${n} × ${n} (${grid.value.cols * grid.value.rows} cells): grid built in ${grid.ms.toFixed(0)} ms, routed in ${route.ms.toFixed(
        0,
      )} ms — ${route.value.outcome}, ${expanded} cells expanded, ${(route.value.distanceM / 1000).toFixed(1)} km against ${(
        route.value.directDistanceM / 1000
      ).toFixed(1)} km straight`,
    );
  }
  const big = rows.at(-1)!;
  const small = rows[0]!;
  console.log(`  growth 250² → 1000²: ${(big.ms / small.ms).toFixed(1)}× the time for 16× the cells`);
  console.log(`  goal: 1000² under 2000 ms — ${big.ms < 2000 ? 'met' : 'MISSED'} (${big.ms.toFixed(0)} ms)`);
}

/** A lattice of nodes 100 m apart with east and north edges, a shoal wall with one gap. */
function latticeGraph(side: number): RoutingGraph {
  const key = (i: number, j: number) =>
    `${Math.round((-70 + i * 0.00117) * 100000)},${Math.round((40 + j * 0.0009) * 100000)}`;
  const edges: GraphEdge[] = [];
  for (let i = 0; i < side; i++) {
    for (let j = 0; j < side; j++) {
      const wall = i === side >> 1 && j < side - 3;
      const depth = wall ? 1 : 4 + ((i * 7 + j * 13) % 5);
      if (i + 1 < side) edges.push({a: key(i, j), b: key(i + 1, j), m: 100, d: depth, survey: false, lane: null});
      if (j + 1 < side)
        edges.push({
          a: key(i, j),
          b: key(i, j + 1),
          m: 100,
          d: (i * 3 + j) % 11 === 0 ? null : 6,
          survey: false,
          lane: null,
        });
    }
  }
  // Through JSON, as the graph arrives from its tiles.
  return {
    meta: {regions: [], zoom: 10, version: 0, attribution: null, notForNavigation: null},
    edges: JSON.parse(JSON.stringify(edges)) as GraphEdge[],
    complete: true,
    failures: [],
    log: [],
  };
}

function graphBench(): void {
  // A fresh copy for each round, so that every timed search indexes its graph as the first search of a leg does.
  const copies = Array.from({length: ROUNDS}, () => latticeGraph(225));
  const graph = copies[0]!;
  const start = {lat: 40, lon: -70},
    goal = {lat: 40 + 224 * 0.0009, lon: -70 + 224 * 0.00117};
  const run = time(() => searchGraph(copies.pop()!, start, goal, {requiredDepthM: 2, allowUnsurveyed: true}));
  console.log(
    `planner graph router: ${graph.edges.length} edges, corner to corner round a shoal wall: ${run.ms.toFixed(0)} ms — ${
      run.value ? `${run.value.legs.length} edges on the path` : 'no path'
    }`,
  );
  console.log(`  goal: 100,000 edges under 1000 ms — ${run.ms < 1000 ? 'met' : 'MISSED'} (${run.ms.toFixed(0)} ms)`);
}

console.log(
  `(load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores: the figures are of this machine as it is now)`,
);
gridBench();
graphBench();
