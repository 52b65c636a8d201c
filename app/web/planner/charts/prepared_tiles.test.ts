import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {testChartEnv} from '../../testing/planner/chart_env';
import {boxFeature, FakeEncDirect} from '../../testing/planner/fake_enc_direct';
import {bathyTile, boxRing, FakeTiles} from '../../testing/planner/fake_tiles';
import {writeMvt} from '../../testing/planner/mvt_writer';
import {chartLandTest} from './chart_land';
import {makeDepthSamplers} from './enc_direct';
import {
  bathyDepthAt,
  landMaskAt,
  loadDepthTilesForBox,
  loadLandMask,
  loadRoutingGraph,
  makeDepthTileSampler,
  readBathyTile,
  surveyBathymetryAt,
  tileX,
  tileY,
  withFallback,
} from './prepared_tiles';

let tiles: FakeTiles;
let enc: FakeEncDirect;
beforeAll(async () => {
  tiles = await FakeTiles.start();
  enc = await FakeEncDirect.start({227: [boxFeature(39, -71, 41, -69, {DRVAL1: 4})]});
});
afterAll(async () => {
  await tiles.close();
  await enc.close();
});
beforeEach(() => {
  tiles.reset();
  enc.requests.length = 0;
});

const REGION = {minLon: -70.5, maxLon: -69.5, minLat: 39.5, maxLat: 40.5};
const env = () => testChartEnv({cloudApiBase: tiles.origin, encDirect: enc.origin});

describe('tile addressing', () => {
  it('finds the Web Mercator tile of a point', () => {
    expect([tileX(-70, 10), tileY(40, 10)]).toEqual([312, 387]);
    expect([tileX(180, 2), tileY(-89.9, 2)]).toEqual([3, 3]);
  });
});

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

describe('survey bathymetry', () => {
  const grid = bathyTile([-70.1, 39.9, -69.9, 40.1], 2, 2, [50, -32768, 12, 30]);

  it('counts sounded points, skips no-data cells and flags the shallow ones', async () => {
    tiles.meta('bathy', {regions: [REGION], zoom: 10});
    tiles.allTiles('bathy', grid);
    const note = await surveyBathymetryAt(
      [
        {lat: 40.05, lon: -70.05}, // 5.0 m
        {lat: 40.05, lon: -69.95}, // no data
        {lat: 39.95, lon: -70.05}, // 1.2 m
        {lat: 45, lon: -70}, // outside the regions
      ],
      1.25,
      env(),
    );
    expect(note).toEqual({covered: 2, shallower: 1, minM: 1.2});
    expect(await surveyBathymetryAt([], 1, env())).toEqual({covered: 0, shallower: 0, minM: null});
    tiles.meta('bathy', {status: 404});
    expect(await surveyBathymetryAt([{lat: 40, lon: -70}], 1, env())).toBeNull();
  });

  it('reads the last column and row on the east and south edges instead of past them', () => {
    const decoded = readBathyTile(grid)!;
    expect(bathyDepthAt(decoded, 39.9, -69.9)).toBe(3);
    expect(bathyDepthAt(decoded, 40.1, -70.1)).toBe(5);
    expect(bathyDepthAt(decoded, 39.89, -70)).toBeNull();
    expect(() => readBathyTile({...grid, w: 3})).toThrow('grid is 4 cells, expected 6');
  });
});

describe('the land mask', () => {
  it('reads water inside its polygons, land elsewhere in its regions, and nothing outside them', async () => {
    tiles.meta('land', {regions: [REGION], zoom: 10});
    tiles.allTiles('land', {water: [[boxRing(39.9, -70.1, 40.1, -69.9)]]});
    const load = await loadLandMask({minLat: 39.99, minLon: -70.01, maxLat: 40.01, maxLon: -69.99}, env());
    expect(load.log).toEqual(['land mask: 1 tile(s), 1 water polygon(s) over 1 region(s)']);
    const mask = load.mask!;
    expect(landMaskAt(mask, 40, -70)).toBe('water');
    expect(landMaskAt(mask, 40.2, -70)).toBe('land');
    expect(landMaskAt(mask, 41, -70)).toBe('unknown');
  });

  it('says why it is missing', async () => {
    const box = {minLat: 39.99, minLon: -70.01, maxLat: 40.01, maxLon: -69.99};
    tiles.meta('land', {status: 404});
    expect((await loadLandMask(box, env())).log).toEqual([
      'land mask: not available (HTTP 404) — running without it, as before it existed',
    ]);
    tiles.meta('land', {regions: [{minLon: 10, maxLon: 11, minLat: 10, maxLat: 11}], zoom: 10});
    expect((await loadLandMask(box, env())).log).toEqual([
      'land mask: this box is outside every declared coverage region',
    ]);
    tiles.meta('land', {regions: [REGION], zoom: 10});
    tiles.tile('land', 10, 312, 387, {status: 502});
    const failed = await loadLandMask(box, env());
    expect(failed.log[0]).toBe('land mask tile 10/312/387: FAILED — HTTP 502');
    expect(failed.failures[0]!.message).toBe('land mask tile 10/312/387: HTTP 502');
    // A tile that did not load claims no land.
    expect(landMaskAt(failed.mask!, 40, -70)).toBe('unknown');
  });
});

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

describe('the chart land test', () => {
  const x = tileX(-70, 14),
    y = tileY(40, 14);
  const small = {minLat: 39.999, minLon: -70.001, maxLat: 40.001, maxLon: -69.999};

  it('reads land from the vector tile, overruled only by a depth area of a higher band', async () => {
    tiles.chartTile(
      x,
      y,
      writeMvt(
        {
          lndare: [
            {
              rings: [
                boxRing(39.999, -70.001, 40.001, -69.999),
                boxRing(39.9995, -70.0005, 40.0005, -70.0001).reverse(),
              ],
              properties: {band: 3},
            },
          ],
          depare: [
            {rings: [boxRing(39.9992, -69.9995, 40.0008, -69.9991)], properties: {band: 5}},
            {rings: [boxRing(39.9992, -70.0009, 40.0008, -70.0006)], properties: {band: 3}},
          ],
        },
        x,
        y,
      ),
    );
    const land = (await chartLandTest(small, env()))!;
    expect(land(40.0009, -70)).toBe(true); // land area, no water over it
    expect(land(40, -70.0003)).toBe(false); // in the land area's hole
    expect(land(40, -69.9993)).toBe(false); // a finer chart's depth area
    expect(land(40, -70.0008)).toBe(true); // a depth area of the same band does not overrule
    expect(land(40.01, -70)).toBe(false); // outside any land area
  });

  it('skips missing tiles, and gives no test for a failed tile or a box of more than 48 tiles', async () => {
    expect((await chartLandTest(small, env()))!(40, -70)).toBe(false);
    tiles.chartTile(x, y, {status: 500});
    expect(await chartLandTest(small, env())).toBeNull();
    tiles.chartTile(x, y, new Uint8Array([0xff, 0xff, 0xff]));
    expect(await chartLandTest(small, env())).toBeNull();
    const tile = 360 / 2 ** 14;
    const sevenBySeven = {
      minLat: 40,
      maxLat: 40 + 6.5 * tile * 0.76,
      minLon: -70 + 0.1 * tile,
      maxLon: -70 + 6.9 * tile,
    };
    const before = tiles.requests.length;
    expect(await chartLandTest(sevenBySeven, env())).toBeNull();
    expect(tiles.requests.length).toBe(before);
  });
});
