// A leg on the routing graph: routed along it, a wider box for a detour the first box cut off, and
// the grid's turn where the graph has no coverage.

import {describe, expect, it} from 'vitest';

import {chain, edge, env, layGraphTiles, serve, tiles, wp} from '../../testing/planner/graph_bed';
import {tileY} from '../charts/prepared_tiles';
import {routeOnGraph} from './route_on_graph';

// These talk to loopback fakes over many requests; a busy machine can take a while.
const SLOW_MS = 60_000;

layGraphTiles();

describe('routing a leg on the graph', {timeout: SLOW_MS}, () => {
  it('routes along the graph, marking charted edges clear', async () => {
    serve(chain(40, -70, 10, 6));
    const log: string[] = [];
    const result = (await routeOnGraph(
      wp('a', 40, -70),
      wp('b', 40, -69.99),
      {minLat: 39.995, maxLat: 40.005, minLon: -70.006, maxLon: -69.984},
      2,
      {env: env()},
      log,
    ))!;
    expect(result.routedBy).toBe('graph');
    expect(result.outcome).toBe('routed');
    expect(result.waypoints[0]!.id).toBe('a');
    expect(result.waypoints.at(-1)!.id).toBe('b');
    expect(result.distanceByVerdict.clear).toBeCloseTo(result.distanceM, 6);
    expect(log).toContainEqual(
      expect.stringMatching(
        /^ROUTED BY THE GRAPH: 0\.5 nm over 10 edge\(s\), 0\.5 nm charted deeper than the boat needs, 0\.0 nm not charted or not examined$/,
      ),
    );
  });

  it('widens the box round a peninsula the first box cut off', async () => {
    const south = 40,
      north = 40.0135;
    expect(tileY(north, 15)).toBeLessThan(tileY(40.0045, 15)); // the detour lies outside the first box's tiles
    serve([
      edge([south, -70], [north, -70], 8),
      ...chain(north, -70, 30, 8),
      edge([north, -69.97], [south, -69.97], 8),
    ]);
    const log: string[] = [];
    const result = await routeOnGraph(
      wp('a', south, -70),
      wp('b', south, -69.97),
      {minLat: 39.9955, maxLat: 40.0045, minLon: -70.006, maxLon: -69.964},
      2,
      {env: env(), firstMarginM: 500},
      log,
    );
    expect(log).toContain(
      'no path in the first box; widening the corridor to a 1.5 km margin and asking the graph again — a detour around a peninsula can leave a box drawn around the straight line',
    );
    expect(result?.outcome).toBe('routed');
    expect(result!.distanceM).toBeGreaterThan(2 * 1500);
  });

  it('hands over to the grid when the graph has no coverage', async () => {
    tiles.meta('graph', {regions: [{minLon: 10, maxLon: 11, minLat: 10, maxLat: 11}], zoom: 15});
    const log: string[] = [];
    expect(
      await routeOnGraph(
        wp('a', 40, -70),
        wp('b', 40, -69.99),
        {minLat: 39.995, maxLat: 40.005, minLon: -70.006, maxLon: -69.984},
        2,
        {env: env()},
        log,
      ),
    ).toBeNull();
    expect(log.at(-1)).toBe('the routing graph has no coverage here; routing from the chart instead');
  });
});
