// The routing graph's tiles: each edge once, unusable ones skipped, incomplete when a tile failed.

import {describe, expect, it} from 'vitest';
import {env, layTileServers, REGION, tiles} from '../../testing/planner/tile_servers';
import {loadRoutingGraph} from './graph_tiles';

layTileServers();

describe('the routing graph', () => {
  it('reads edges once each, skipping unusable ones, and is incomplete when a tile failed', async () => {
    tiles.meta('graph', {regions: [REGION], zoom: 10});
    tiles.allTiles('graph', {
      edges: [
        {a: '-7000000,4000000', b: '-7000100,4000000', m: 85, d: 4},
        {a: '-7000100,4000000', b: '-7000000,4000000', m: 85, d: 4},
        {a: '-7000100,4000000', b: '-7000200,4000000', m: 85, d: null, s: 1, lane: 'ERIE CANAL'},
        {a: '-7000100,4000000', m: 85},
        {a: 'x', b: 'y', m: 'far'},
      ],
    });
    const box = {minLat: 39.99, minLon: -70.01, maxLat: 40.01, maxLon: -69.99};
    const graph = (await loadRoutingGraph(box, env()))!;
    expect(graph.edges).toEqual([
      {a: '-7000000,4000000', b: '-7000100,4000000', m: 85, d: 4, survey: false, lane: null},
      {a: '-7000100,4000000', b: '-7000200,4000000', m: 85, d: null, survey: true, lane: 'ERIE CANAL'},
    ]);
    expect(graph.complete).toBe(true);
    expect(graph.log).toEqual(['routing graph: 1 tile(s), 2 edge(s) over 1 region(s)']);
    tiles.tile('graph', 10, 312, 387, {status: 500});
    const broken = (await loadRoutingGraph(box, env()))!;
    expect(broken.complete).toBe(false);
    expect(broken.failures).toEqual(['graph tile 10/312/387: HTTP 500']);
    expect(broken.log[1]).toMatch(/^INCOMPLETE: 1 graph tile\(s\) went unfetched/);
    tiles.meta('graph', {status: 500});
    expect(await loadRoutingGraph(box, env())).toBeNull();
  });
});
