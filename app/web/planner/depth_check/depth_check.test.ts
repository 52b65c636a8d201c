import {afterAll, beforeAll, describe, expect, it} from 'vitest';
import {lineText} from '../../testing/panel_lines';
import {testChartEnv} from '../../testing/planner/chart_env';
import {boxFeature, FakeEncDirect, pointFeature} from '../../testing/planner/fake_enc_direct';
import {FakeTiles} from '../../testing/planner/fake_tiles';
import type {BatchSampler} from '../charts/common';
import type {ChartHazard, HazardQueryResult} from '../charts/hazards';
import {parsePlannerSettings} from '../route/planner_settings';
import type {Route} from '../route/route_model';
import {checkRouteDepths, requiredDepth, sampleVerdict, worstVerdict} from './depth_check';
import {makeDepthCheckRunner} from './run_depth_check';
import {depthCheckPanel} from './texts';

// These talk to loopback fakes over many requests; a busy machine can take a while.
const SLOW_MS = 60_000;

const route = (points: [number, number][]): Route => ({
  id: 'r',
  name: '',
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 0,
  waypoints: points.map(([lat, lon], i) => ({id: `w${i}`, name: '', lat, lon, via: 'placed'})),
});

const everywhere =
  (depthM: number | null): BatchSampler =>
  async (points) =>
    points.map(() => ({depthM, failed: false, error: null}));

const danger = (lat: number, lon: number, extra: Partial<ChartHazard> = {}): ChartHazard => ({
  lat,
  lon,
  objectClass: 'WRECKS',
  geometryKind: 'point',
  layerId: 36,
  objectId: 1,
  valsouM: 1,
  category: null,
  watlev: null,
  expsou: null,
  quasou: null,
  objnam: null,
  sordat: null,
  dsnm: null,
  distanceM: 0,
  ...extra,
});

const answer = (hazards: ChartHazard[], complete = true): HazardQueryResult => ({
  hazards,
  complete,
  failures: complete
    ? []
    : [
        {
          layerId: 156,
          objectClass: 'OBSTRN',
          geometryKind: 'area',
          serviceName: 'Harbor.Obstruction_area',
          pointCount: 1,
          reason: 'request',
          error: new Error('down'),
        },
      ],
  counts: {
    total: hazards.length,
    unknownDepth: 0,
    shoalerThanArea: 0,
    shoalerThanReference: 0,
    byObjectClass: {UWTROC: 0, WRECKS: hazards.length, OBSTRN: 0},
  },
  dropped: {
    total: 0,
    unknownDepth: 0,
    shoalerThanArea: 0,
    shoalerThanReference: 0,
    byObjectClass: {UWTROC: 0, WRECKS: 0, OBSTRN: 0},
  },
  corridorM: 250,
  referenceDepthM: null,
  log: [],
});

const short = route([
  [40, -70],
  [40.005, -70],
]); // about 556 m

describe('verdicts', () => {
  it.each([
    [1.96, 'clear'],
    [1.95, 'shallow'],
    [null, 'unknown'],
    [Infinity, 'unknown'],
  ] as const)('with draft 1.5 m and clearance 0.5 m, %s m is %s', (depth, verdict) => {
    expect(sampleVerdict(depth, requiredDepth(1.5, 0.5))).toBe(verdict);
  });

  it('needs a positive draft, and counts a bad clearance as none', () => {
    expect(requiredDepth(null, 1)).toBeNull();
    expect(requiredDepth(0, 1)).toBeNull();
    expect(requiredDepth(2, -1)).toBe(2);
    expect(worstVerdict([])).toBe('unknown');
    expect(worstVerdict(['clear', 'hazard', 'shallow'])).toBe('hazard');
  });
});

describe('checking a route', () => {
  it('without a draft calls every sample unknown, whatever the chart says', async () => {
    const r = await checkRouteDepths(short, {draftM: null, batchSampler: everywhere(10)});
    expect(r.verdict).toBe('unknown');
    expect(r.counts.unknown).toBe(r.samples.length);
    expect(r.chartedPointCount).toBe(r.samples.length);
    expect(r.hazardCheck.coverage).toBe('not-checked');
  });

  it('marks the samples near a danger 40 m off the route, and only lists one 60 m off', async () => {
    const off = (m: number) => m / 111320 / Math.cos((40 * Math.PI) / 180);
    const r = await checkRouteDepths(short, {
      draftM: 1,
      batchSampler: everywhere(10),
      hazards: answer([
        danger(40.0025, -70 + off(40)),
        danger(40.0045, -70 + off(60), {objectId: 2}),
        danger(40 + (0.005 * 3.5) / 6, -70 - off(10), {objectId: 3}),
      ]),
    });
    const marked = r.samples.flatMap((s, i) => (s.verdict === 'hazard' ? [i] : []));
    expect(marked).toEqual([3, 4]);
    expect(r.verdict).toBe('hazard');
    expect(r.hazardCheck.hazards).toHaveLength(3);
    expect(r.hazardCheck.hazards[1]!.sampleIndex).toBe(5);
    expect(r.samples[5]!.verdict).toBe('clear');
    expect(r.hazardCheck.coverage).toBe('complete');
  });

  it('degrades clear samples to unknown when one danger layer failed', async () => {
    const r = await checkRouteDepths(short, {draftM: 1, batchSampler: everywhere(10), hazards: answer([], false)});
    expect(r.verdict).toBe('unknown');
    expect(r.hazardCheck.degradedSampleCount).toBe(r.samples.length);
    expect(r.hazardCheck.unansweredQueryCount).toBe(1);
    const text = depthCheckPanel({result: r, survey: null, quality: null, error: null, running: false}, 'm', null).map(
      lineText,
    );
    expect(text[0]).toBe('This route could not be checked against charted depths.');
    expect(text).toContain(
      `Charted dangers could not be looked up for the whole route, so ${r.samples.length} points the charted depths alone would have called deeper than the 1.00 m you need are reported as not known instead.`,
    );
  });

  it('counts a thrown danger search as incomplete', async () => {
    const r = await checkRouteDepths(short, {
      draftM: 1,
      batchSampler: everywhere(10),
      hazardSource: async () => {
        throw new Error('down');
      },
    });
    expect(r.hazardCheck).toMatchObject({coverage: 'incomplete', unansweredQueryCount: 1});
    expect(r.counts.clear).toBe(0);
  });

  it('fails every position when the batch throws, and asks a point sampler once per position', async () => {
    const failed = await checkRouteDepths(short, {
      draftM: 1,
      batchSampler: async () => {
        throw new Error('no batch');
      },
      sampler: async () => 3,
    });
    expect(failed.failedPointCount).toBe(failed.samples.length);
    const asked: string[] = [];
    const r = await checkRouteDepths(
      route([
        [40, -70],
        [40, -70],
        [40.0005, -70],
      ]),
      {
        draftM: 1,
        sampler: async (lat) => {
          asked.push(String(lat));
          if (lat > 40) throw new Error('nope');
          return 3;
        },
      },
    );
    expect(asked).toEqual(['40', '40.0005']);
    expect([r.chartedPointCount, r.failedPointCount, r.noDataPointCount]).toEqual([2, 1, 0]);
  });

  it('samples a 300 km route at about 300 m and says it is coarser than asked', async () => {
    const r = await checkRouteDepths(
      route([
        [40, -70],
        [42.7, -70],
      ]),
      {draftM: 1, batchSampler: everywhere(null)},
    );
    expect(r.samples.length).toBeLessThanOrEqual(1000);
    expect(r.sampledStepM).toBeGreaterThan(295);
    expect(r.sampledStepM).toBeLessThan(305);
    expect(r.stepDegradationRatio).toBeCloseTo(r.sampledStepM! / 100, 9);
    const lines = depthCheckPanel(
      {result: r, survey: null, quality: null, error: null, running: false},
      'ft',
      null,
    ).map(lineText);
    expect(lines[1]).toBe(
      `Checked about every ${Math.round(r.sampledStepM!)} m along the route — coarser than the 100 m this check asks for, because the route is long enough to reach the sampling limit. Anything narrower than that can lie between two checked points.`,
    );
    expect(lines[2]).toBe(`0 of ${r.samples.length} points had chart data, ${r.samples.length} had none.`);
  });

  it('gives the sample on a shared waypoint to both legs', async () => {
    const r = await checkRouteDepths(
      route([
        [40, -70],
        [40.001, -70],
        [40.002, -70],
      ]),
      {
        draftM: 1,
        batchSampler: async (points) =>
          points.map((p) => ({depthM: p.lat > 40.0015 ? 0.5 : 5, failed: false, error: null})),
      },
    );
    expect(r.legs).toHaveLength(2);
    const shared = r.samples.findIndex((s) => s.lat === 40.001);
    expect(r.legs[0]!.samples.at(-1)).toBe(r.samples[shared]);
    expect(r.legs[1]!.samples[0]).toBe(r.samples[shared]);
    expect(r.legs[0]!.samples.length + r.legs[1]!.samples.length).toBe(r.samples.length + 1);
    expect([r.legs[0]!.verdict, r.legs[1]!.verdict]).toEqual(['clear', 'shallow']);
  });
});

describe('running the check in the planner', {timeout: SLOW_MS}, () => {
  let enc: FakeEncDirect;
  let tiles: FakeTiles;
  beforeAll(async () => {
    enc = await FakeEncDirect.start({
      227: [boxFeature(39.99, -70.01, 40.01, -69.99, {DRVAL1: 6})],
      36: [pointFeature(40.009, -70, {OBJECTID: 3, VALSOU: 1})],
      223: [boxFeature(39.99, -70.01, 40.01, -69.99, {CATZOC: 4, SUREND: '19700101'})],
    });
    tiles = await FakeTiles.start();
    tiles.meta('depth', {status: 404});
  });
  afterAll(async () => {
    await enc.close();
    await tiles.close();
  });

  it('runs once when pressed twice, then adds the quality note', async () => {
    const runner = makeDepthCheckRunner(testChartEnv({encDirect: enc.origin, cloudApiBase: tiles.origin}));
    const settings = parsePlannerSettings({draftM: 1.2, keelClearanceM: 0.3});
    const updates: string[] = [];
    const first = runner.run(
      route([
        [40, -70],
        [40.005, -70],
      ]),
      settings,
      (run) => updates.push(run.result ? 'result' : 'running'),
    );
    expect(
      await runner.run(
        route([
          [40, -70],
          [40.005, -70],
        ]),
        settings,
      ),
    ).toBeNull();
    const run = (await first)!;
    expect(runner.running).toBe(false);
    expect(updates[0]).toBe('running');
    expect(run.result!.verdict).toBe('clear');
    expect(run.quality!.worstBand).toBe('C');
    expect(enc.requestsTo(227).map((r) => r.method)).toEqual(['POST']);
    const lines = depthCheckPanel(run, 'm', 0.3).map(lineText);
    expect(lines[0]).toBe('Every point checked was charted deeper than the 1.50 m you need.');
    expect(lines.at(-1)).toBe(
      "Survey quality along this route: C — the oldest survey it crosses ended in 1970. Full area search not achieved; depth anomalies may be expected. There, the chart's own depths are stated to ±2.3 m — more than the 0.30 m you set under the keel. The depths this check compared could be that much shallower than charted.",
    );
  });
});
