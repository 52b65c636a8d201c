// The routing graph's pieces: its heap, the search, land on a path and pulled chords, and the shore
// approaches.

import {afterAll, beforeAll, describe, expect, it} from 'vitest';

import {testChartEnv} from '../../testing/planner/chart_env';
import {boxFeature, FakeEncDirect} from '../../testing/planner/fake_enc_direct';
import {FakeTiles} from '../../testing/planner/fake_tiles';
import {chain, edge, graphOf} from '../../testing/planner/graph_bed';
import {edgeKey, type GraphEdge} from '../charts/graph_tiles';
import {SequencedHeap} from '../grid/heap';
import type {LatLon} from '../route/geo';
import {canalFigures, controllingDepthM} from './canals';
import {nodePosition, searchGraph} from './graph_search';
import {excludeCrossingEdges, landRunsOnPath} from './land_runs';
import {pullChords} from './pull_chords';
import {approachAroundStructures, judgeShoreApproach} from './shore_approach';

// These talk to loopback fakes over many requests; a busy machine can take a while.
const SLOW_MS = 60_000;

describe('the graph heap', () => {
  it('pops in exactly the order of an open list stably sorted by key before each pop', () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    for (let trial = 0; trial < 20; trial++) {
      const heap = new SequencedHeap(4);
      const list: {item: number; key: number}[] = [];
      const popped: number[][] = [[], []];
      for (let op = 0; op < 2000; op++) {
        if (list.length === 0 || random() < 0.6) {
          const item = Math.floor(random() * 50);
          const k = Math.floor(random() * 4); // few distinct keys: ties everywhere
          heap.push(item, k);
          list.push({item, key: k});
        } else {
          list.sort((a, b) => a.key - b.key);
          popped[0]!.push(list.shift()!.item);
          popped[1]!.push(heap.pop());
        }
      }
      expect(popped[1]).toEqual(popped[0]);
    }
  });
});

describe('searching the graph', () => {
  it('refuses without a draft and says why', () => {
    const log: string[] = [];
    expect(
      searchGraph(
        graphOf(chain(40, -70, 3, 5)),
        {lat: 40, lon: -70},
        {lat: 40, lon: -69.997},
        {requiredDepthM: null, log},
      ),
    ).toBeNull();
    expect(log).toEqual(['no usable draft, so no edge can be compared against it; no graph path was computed']);
  });

  it('uses an edge only when strictly deeper than needed', () => {
    const log: string[] = [];
    const g = graphOf(chain(40, -70, 3, 3));
    expect(searchGraph(g, {lat: 40, lon: -70}, {lat: 40, lon: -69.997}, {requiredDepthM: 2, log})?.legs).toHaveLength(
      3,
    );
    expect(
      searchGraph(
        graphOf(chain(40, -70, 3, 2)),
        {lat: 40, lon: -70},
        {lat: 40, lon: -69.997},
        {requiredDepthM: 2, log},
      ),
    ).toBeNull();
    expect(log.at(-1)).toBe(
      'no edge in this graph is deep enough for this boat (3 edge(s) considered, needing more than 2.00 m); no path was computed',
    );
  });

  it("judges a canal edge without depth by the canal's controlling depth", () => {
    const erie = chain(43, -75, 3, null, {lane: 'ERIE CANAL'});
    expect(controllingDepthM(canalFigures('ERIE CANAL', -75)!)).toBeCloseTo(3.3528, 4);
    const path = searchGraph(graphOf(erie), {lat: 43, lon: -75}, {lat: 43, lon: -74.997}, {requiredDepthM: 3.3});
    expect(path?.canalDistanceM).toBeCloseTo(path!.distanceM, 6);
    expect(path?.unchartedDistanceM).toBe(0);
    expect(path?.lanesUsed).toEqual(['ERIE CANAL']);
    expect(searchGraph(graphOf(erie), {lat: 43, lon: -75}, {lat: 43, lon: -74.997}, {requiredDepthM: 3.4})).toBeNull();
    expect(canalFigures('ERIE CANAL', -76.5)!.label).toBe('Erie Canal (west of Three Rivers)');
  });

  it('says NO-NODE when the usable water is 6 km from both waypoints', () => {
    const log: string[] = [];
    expect(
      searchGraph(
        graphOf(chain(40, -70, 3, 5)),
        {lat: 40.054, lon: -70},
        {lat: 40.054, lon: -69.997},
        {requiredDepthM: 1, log},
      ),
    ).toBeNull();
    expect(log[0]).toMatch(
      /^NO-NODE: no single connected piece of water this boat can use comes within 5000 m of both waypoints \(nearest usable node to the start is 600\d m, to the goal 600\d m, and they are not the same water\)\. No path was computed\.$/,
    );
  });

  it('takes the cheaper way, charging edges without depth and survey edges more', () => {
    // Two parallel ways from A to B; the uncharted one is shorter but costs 1.2 times its length.
    const direct = chain(40, -70, 4, null);
    const round = [
      edge([40, -70], [40.0001, -70.0001], 9),
      edge([40.0001, -70.0001], [40.0001, -69.9961], 9),
      edge([40.0001, -69.9961], [40, -69.996], 9),
    ];
    const path = searchGraph(
      graphOf([...direct, ...round]),
      {lat: 40, lon: -70},
      {lat: 40, lon: -69.996},
      {requiredDepthM: 2, allowUnsurveyed: true},
    )!;
    expect(path.legs.every((l) => l.chartedDepthM === 9)).toBe(true);
    expect(path.log[0]).toMatch(
      /^graph route: 0\.\d nm over 3 edge\(s\), \d+ expansion\(s\); shallowest charted depth 9\.0 m, 0\.00 nm with no depth at all$/,
    );
  });
});

describe('land on the path', () => {
  const legsOf = (edges: GraphEdge[]) =>
    edges.map((e) => ({from: nodePosition(e.a), to: nodePosition(e.b), lane: e.lane, edge: e}));
  // 20 m of land across the row at longitude -69.9985.
  const breakwater = (p: LatLon) => (Math.abs(p.lon + 69.9985) * 85180 <= 10 ? ('land' as const) : ('water' as const));

  it('offends on open water and not inside a canal lane, where up to 250 m is allowed', () => {
    const open = chain(40, -70, 3, 5);
    const runs = landRunsOnPath(legsOf(open), breakwater);
    expect([...runs.offending]).toEqual([edgeKey(open[1]!.a, open[1]!.b)]);
    expect(runs.hits).toHaveLength(1);
    expect(landRunsOnPath(legsOf(chain(40, -70, 3, null, {lane: 'ERIE CANAL'})), breakwater).offending.size).toBe(0);
  });

  it('excludes the neighbouring edges that cross the same land', () => {
    const parallel = chain(40.0003, -70, 3, 5);
    const far = chain(40.5, -70, 3, 5);
    const excluded = new Set<string>();
    const runs = landRunsOnPath(legsOf(chain(40, -70, 3, 5)), breakwater);
    expect(excludeCrossingEdges([...parallel, ...far], runs.hits, breakwater, excluded)).toBe(1);
    expect(excluded.has(edgeKey(parallel[1]!.a, parallel[1]!.b))).toBe(true);
  });

  it('pulls chords only through water', () => {
    const points = Array.from({length: 11}, (_, i) => ({lat: 40 + (i % 2) * 0.0001, lon: -70 + i * 0.001}));
    expect(pullChords(points, points, 200, {maxDevM: 30, isWater: () => true})).toEqual([0, 10]);
    const kept = pullChords(points, points, 200, {maxDevM: 30, isWater: (p) => breakwater(p) === 'water'});
    expect(kept.length).toBeGreaterThan(2);
    expect(kept.at(-1)).toBe(10);
  });
});

describe('shore approaches', {timeout: SLOW_MS}, () => {
  let enc: FakeEncDirect;
  let tiles: FakeTiles;
  beforeAll(async () => {
    enc = await FakeEncDirect.start({
      233: [boxFeature(40, -70.0004, 40.0003, -69.9996, {OBJECTID: 1})],
      227: [boxFeature(39.99, -70.01, 40.01, -69.99, {DRVAL1: 6})],
    });
    tiles = await FakeTiles.start();
    for (const kind of ['land', 'depth', 'bathy'] as const) tiles.meta(kind, {status: 404});
  });
  afterAll(async () => {
    await enc.close();
    await tiles.close();
  });
  const env = () => testChartEnv({encDirect: enc.origin, cloudApiBase: tiles.origin});

  it('judges the straight approach from a dock on a 60 m grid', async () => {
    const judged = await judgeShoreApproach({lat: 40.0001, lon: -70}, {lat: 40.002, lon: -70}, 2, {env: env()});
    expect(judged).toBe('land');
    expect(await judgeShoreApproach({lat: 40.005, lon: -70}, {lat: 40.007, lon: -70}, 2, {env: env()})).toBe(
      'passable',
    );
  });

  it('reports a judgement that takes longer than 12 s as not known, without waiting further', async () => {
    const e = env();
    enc.fault(227, {hang: true});
    const log: string[] = [];
    const judged = judgeShoreApproach({lat: 40.0001, lon: -70}, {lat: 40.002, lon: -70}, 2, {env: e}, log);
    await expect.poll(() => enc.requestsTo(227).length).toBeGreaterThan(2);
    e.clock.advance(12000);
    expect(await judged).toBeNull();
    expect(log).toEqual([
      'the shore approach was not examined in time (the chart service is slow); it is reported as not known',
    ]);
  });

  it("draws a way round a breakwall through the mask's water", () => {
    // Water everywhere except a wall 200 m long and 40 m thick, more than 150 m from either end.
    const wall = (p: LatLon) => p.lat > 40.0019 && p.lat < 40.0023 && Math.abs(p.lon + 70) < 0.0012;
    const inner = approachAroundStructures(
      {lat: 40, lon: -70},
      {lat: 40.004, lon: -70},
      (p) => (wall(p) ? 'land' : 'water'),
      null,
    )!;
    expect(inner.length).toBeGreaterThan(0);
    expect(inner.some((p) => Math.abs(p.lon + 70) >= 0.0012)).toBe(true);
    expect(approachAroundStructures({lat: 40, lon: -70}, {lat: 40.0002, lon: -70}, () => 'water', null)).toBeNull();
    expect(approachAroundStructures({lat: 40, lon: -70}, {lat: 40.002, lon: -70}, null, null)).toBeNull();
  });
});
