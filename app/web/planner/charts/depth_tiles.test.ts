// The prepared depth tiles: the depth at a point, failed tiles, the fallback to another sampler, and a box.

import {describe, expect, it} from 'vitest';
import {boxRing} from '../../testing/planner/fake_tiles';
import {enc, env, layTileServers, REGION, tiles} from '../../testing/planner/tile_servers';
import {loadDepthTilesForBox, makeDepthTileSampler, withFallback} from './depth_tiles';
import {makeDepthSamplers} from './enc_direct';

layTileServers();

describe('prepared depth tiles', () => {
  it('answer from the highest band over a point, and leave points outside the regions unanswered', async () => {
    tiles.meta('depth', {regions: [REGION], zoom: 10, version: 7});
    tiles.allTiles('depth', {
      areas: [
        {rings: [boxRing(39.9, -70.1, 40.1, -69.9)], d1: 3, b: 5},
        {rings: [boxRing(39.95, -70.05, 40.05, -69.95)], d1: 6, b: 7},
        {
          rings: [
            [
              [0, 0],
              [1, 1],
            ],
          ],
          d1: 1,
        },
      ],
      lanes: [],
    });
    const answers = await makeDepthTileSampler(env())([
      {lat: 40, lon: -70},
      {lat: 40.08, lon: -70},
      {lat: 45, lon: -70},
      {lat: 40.3, lon: -70},
    ]);
    expect(answers).toEqual([
      {depthM: 6, failed: false, error: null},
      {depthM: 3, failed: false, error: null},
      {depthM: null, failed: true, error: 'depth tiles were not consulted'},
      {depthM: null, failed: false, error: null},
    ]);
    expect(tiles.requestsOf('depth')).toContain('/tiles/depth/10/312/387.json?v=7');
  });

  it('fail the points of a failed tile, and every point when the meta fails', async () => {
    tiles.meta('depth', {regions: [REGION], zoom: 10});
    tiles.tile('depth', 10, 312, 387, {status: 500});
    const [entry] = await makeDepthTileSampler(env())([{lat: 40, lon: -70}]);
    expect(entry).toEqual({depthM: null, failed: true, error: 'depth tile 10/312/387: HTTP 500'});
    expect(tiles.requestsOf('depth')).toContain('/tiles/depth/10/312/387.json?v=0');
    tiles.meta('depth', {status: 503});
    expect((await makeDepthTileSampler(env())([{lat: 40, lon: -70}]))[0]!.error).toBe('HTTP 503');
  });

  it('chained with ENC Direct, ask it only for what the tiles could not answer', async () => {
    tiles.meta('depth', {regions: [REGION], zoom: 10});
    tiles.allTiles('depth', {areas: [{rings: [boxRing(39.9, -70.1, 40.1, -69.9)], d1: 3}]});
    const chained = withFallback(makeDepthTileSampler(env()), makeDepthSamplers(env()).batchSampler);
    const answers = await chained([
      {lat: 40, lon: -70},
      {lat: 40.7, lon: -70},
      {lat: 40.8, lon: -70},
    ]);
    expect(answers.map((a) => a.depthM)).toEqual([3, 4, 4]);
    expect(enc.requests.map((r) => r.pointCount)).toEqual([2]);
  });

  it('chained, hand everything over when the first answers the wrong length, and fail what a throw leaves', async () => {
    const wrong = async () => [];
    const throws = async () => {
      throw new Error('down');
    };
    const good = async (points: readonly unknown[]) => points.map(() => ({depthM: 1, failed: false, error: null}));
    expect((await withFallback(wrong, good)([{lat: 1, lon: 1}]))[0]!.depthM).toBe(1);
    expect((await withFallback(good, throws)([{lat: 1, lon: 1}]))[0]!.depthM).toBe(1);
    expect((await withFallback(throws, throws)([{lat: 1, lon: 1}]))[0]).toMatchObject({failed: true, error: 'down'});
    expect((await withFallback(throws, wrong)([{lat: 1, lon: 1}]))[0]!.failed).toBe(true);
  });

  it('load over a box, or not at all when a tile fails', async () => {
    tiles.meta('depth', {regions: [REGION], zoom: 10});
    tiles.allTiles('depth', {areas: [{rings: [boxRing(39.9, -70.1, 40.1, -69.9)], d1: 3}]});
    const box = {minLat: 39.99, minLon: -70.01, maxLat: 40.01, maxLon: -69.99};
    const set = await loadDepthTilesForBox(box, env());
    expect(set?.tileCount).toBe(1);
    expect(set?.depthAt(40, -70)).toBe(3);
    expect(set?.depthAt(50, -70)).toBeNull();
    tiles.tile('depth', 10, 312, 387, {status: 500});
    expect(await loadDepthTilesForBox(box, env())).toBeNull();
  });
});
