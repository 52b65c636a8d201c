// The routing graph's tests' bed: edges between nodes named as the prepared graph names them, a
// graph of them, waypoints and straight chains of edges; and, for a leg, the fake tile sets serving
// a graph (no land mask, depth or survey tiles) with each edge in the zoom-15 tile of its first node.

import {afterAll, beforeAll, beforeEach} from 'vitest';

import type {GraphEdge, RoutingGraph} from '../../planner/charts/graph_tiles';
import {tileX, tileY} from '../../planner/charts/prepared_tiles';
import {nodePosition} from '../../planner/graph/graph_search';
import type {Waypoint} from '../../planner/route/route_model';
import {testChartEnv} from './chart_env';
import {FakeTiles} from './fake_tiles';

export const key = (lat: number, lon: number) => `${Math.round(lon * 100000)},${Math.round(lat * 100000)}`;
export const edge = (
  a: [number, number],
  b: [number, number],
  d: number | null,
  extra: Partial<GraphEdge> = {},
): GraphEdge => ({
  a: key(...a),
  b: key(...b),
  m: Math.hypot((a[0] - b[0]) * 111195, (a[1] - b[1]) * 85180),
  d,
  survey: false,
  lane: null,
  ...extra,
});
export const graphOf = (edges: GraphEdge[], complete = true): RoutingGraph => ({
  meta: {regions: [], zoom: 10, version: 0, attribution: null, notForNavigation: null},
  edges,
  complete,
  failures: [],
  log: [],
});
export const wp = (id: string, lat: number, lon: number): Waypoint => ({id, name: '', lat, lon, via: 'placed'});

/** A chain of edges along a row of latitude, 0.001° of longitude apart. */
export const chain = (lat: number, lon0: number, count: number, d: number | null, extra: Partial<GraphEdge> = {}) =>
  Array.from({length: count}, (_, i) => edge([lat, lon0 + i * 0.001], [lat, lon0 + (i + 1) * 0.001], d, extra));

export let tiles: FakeTiles;

export function layGraphTiles(): void {
  beforeAll(async () => {
    tiles = await FakeTiles.start();
  });
  afterAll(() => tiles.close());
  beforeEach(() => {
    tiles.reset();
    for (const kind of ['land', 'depth', 'bathy'] as const) tiles.meta(kind, {status: 404});
    tiles.meta('graph', {regions: [{minLon: -71, maxLon: -69, minLat: 39, maxLat: 41}], zoom: 15});
    tiles.allTiles('graph', {edges: []});
  });
}

export const env = () => testChartEnv({cloudApiBase: tiles.origin});

/** Serves each edge in the zoom-15 tile of its first node. */
export function serve(edges: GraphEdge[]): void {
  const byTile = new Map<string, GraphEdge[]>();
  for (const e of edges) {
    const p = nodePosition(e.a);
    const name = `${tileX(p.lon, 15)}/${tileY(p.lat, 15)}`;
    byTile.set(name, [...(byTile.get(name) ?? []), e]);
  }
  for (const [name, list] of byTile) {
    const [x, y] = name.split('/').map(Number);
    tiles.tile('graph', 15, x!, y!, {edges: list});
  }
}
