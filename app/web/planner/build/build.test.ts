import {afterAll, beforeAll, describe, expect, it} from 'vitest';
import {lineText} from '../../testing/panel_lines';
import {testChartEnv} from '../../testing/planner/chart_env';
import {boxFeature, FakeEncDirect} from '../../testing/planner/fake_enc_direct';
import {FakeTiles} from '../../testing/planner/fake_tiles';
import {emptyClassDistances} from '../grid/cells';
import {emptyVerdictDistances, type LegRouteResult, type LegSegment} from '../grid/leg_result';
import {parsePlannerSettings} from '../route/planner_settings';
import type {Route, Waypoint} from '../route/route_model';
import {applyPlan, joinLegs, judgeLeg, makeRouteBuilder, markVia, planRoute, type RoutePlan} from './plan_route';
import {type ReportState, routeReport} from './report';
import {routeLeg} from './route_leg';

// These talk to loopback fakes over many requests; a busy machine can take a while.
const SLOW_MS = 60_000;

const wp = (id: string, lat: number, lon: number, name = '', via: Waypoint['via'] = 'placed'): Waypoint => ({
  id,
  name,
  lat,
  lon,
  via,
});
const seg = (
  distanceM: number,
  cellClass: LegSegment['cellClass'] = 'passable',
  verdict: LegSegment['verdict'] = 'clear',
): LegSegment => ({
  from: {lat: 0, lon: 0},
  to: {lat: 0, lon: 0},
  distanceM,
  verdict,
  cellClass,
  shallowestChartedDepthM: null,
  cellCount: 1,
  cellsWithNoChartedDepth: 0,
});

function leg(waypoints: Waypoint[], segments: LegSegment[], extra: Partial<LegRouteResult> = {}): LegRouteResult {
  const result: LegRouteResult = {
    waypoints,
    segments,
    outcome: 'routed',
    distanceM: 0,
    directDistanceM: 1000,
    distanceByVerdict: emptyVerdictDistances(),
    distanceByCellClass: emptyClassDistances(),
    chartCoverage: 'complete',
    endpointGapM: {start: 0, goal: 0},
    failures: [],
    bbox: null,
    cellM: null,
    requiredDepthM: 2,
    graphComparison: null,
    routedBy: 'raster',
    canalDistanceM: 0,
    canalLanes: [],
    log: [],
    ...extra,
  };
  for (const s of segments) {
    result.distanceM += s.distanceM;
    result.distanceByVerdict[s.verdict] += s.distanceM;
    result.distanceByCellClass[s.cellClass] += s.distanceM;
  }
  return result;
}

const A = wp('a', 40, -70, 'Home'),
  B = wp('b', 40.1, -70, 'Point'),
  C = wp('c', 40.2, -70);
const baseState: ReportState = {
  building: false,
  placedCount: 3,
  hasDraft: true,
  plan: null,
  vesselHeightM: null,
  canalsLink: 'https://canals.test/navigation',
};
const report = (plan: RoutePlan, extra: Partial<ReportState> = {}) =>
  routeReport({...baseState, plan, ...extra}, 'nautical').map(lineText);
const planOf = (...legs: ReturnType<typeof judgeLeg>[]): RoutePlan => {
  const failedLegs = legs.filter((l) => l.refusal !== null);
  return {
    legs,
    failedLegs,
    routers: [...new Set(legs.map((l) => l.result.routedBy))],
    combined: failedLegs.length ? null : markVia(joinLegs(legs.map((l) => l.result)), [A, B, C]),
  };
};

describe('judging legs', () => {
  it('applies a route whose only land is 8 m at a dock approach, and refuses 15 m of land mid-leg', () => {
    const dock = judgeLeg(
      A,
      B,
      leg([A, wp('r1', 40.01, -70, '', 'routed'), B], [seg(8, 'land', 'hazard'), seg(900)], {
        endpointGapM: {start: 8, goal: 0},
      }),
    );
    expect(dock).toMatchObject({midRouteLandM: 0, refusal: null});
    const island = judgeLeg(A, B, leg([A, B], [seg(400), seg(15, 'land', 'hazard'), seg(400)]));
    expect(island).toMatchObject({midRouteLandM: 15, refusal: 'crosses-land'});
    expect(report(planOf(island))).toEqual([
      'A path was found, and 0.01 nm of it runs over land. That is not a stretch to check — it is not a course, so it is not offered.',
      'The shore approaches at each end are not counted here — getting off a dock crosses land by definition, and those stretches are drawn and marked as usual. This is land in the part the router chose.',
      'It usually means the water between these two places is not connected at the scale the chart was read at — a spit, a causeway or a lock in the way. Try a stop on the other side of it, or move an end into open water.',
    ]);
  });

  it("joins two legs: each placed waypoint once and marked placed, graph by distance, the grid leg's cell size", () => {
    const r1 = wp('r1', 40.05, -70, '', 'placed');
    const graphLeg = judgeLeg(A, B, leg([A, r1, B], [seg(15000), seg(15000)], {routedBy: 'graph', cellM: null}));
    const gridLeg = judgeLeg(B, C, leg([B, C], [seg(5000, 'unknown', 'unknown')], {routedBy: 'raster', cellM: 60}));
    const plan = planOf(graphLeg, gridLeg);
    const joined = plan.combined!;
    expect(joined.waypoints.map((w) => [w.id, w.via])).toEqual([
      ['a', 'placed'],
      ['r1', 'routed'],
      ['b', 'placed'],
      ['c', 'placed'],
    ]);
    expect(joined).toMatchObject({routedBy: 'graph', cellM: 60, distanceM: 35000, directDistanceM: 2000});
    expect(joined.log.filter((l) => l.startsWith('──'))).toEqual([
      '── leg 1 of 2: Home → Point (graph)',
      '── leg 2 of 2: Point → 40.2000, -70.0000 (raster)',
    ]);
    const text = report(plan);
    expect(text[0]).toBe(
      'Part of this path crosses water this app has no chart data for. It may be well charted elsewhere — nothing is known about the depth HERE, and that is not the same as it being deep enough.',
    );
    expect(text).toContain('2.7 nm with no chart data available to this app');
    expect(text).toContain('16.2 nm charted deep enough');
    expect(text.at(-1)).toBe(
      '18.9 nm in 4 waypoints, against 1.1 nm in a straight line. Built on a grid of about 60 m — anything narrower than that isn’t in it. Built as 2 legs, one between each pair of places you chose. Some legs were computed from the prepared routing graph and others from the chart grid, depending on where the graph covers.',
    );
    expect(joinLegs([graphLeg.result, {...gridLeg.result, cellM: null}]).cellM).toBeNull();
  });

  it('reports one failed leg of two and leaves the route as it was', () => {
    const good = judgeLeg(A, B, leg([A, B], [seg(1000)]));
    const bad = judgeLeg(B, C, {
      ...leg([B, C], []),
      outcome: 'no-path',
      log: [
        'NO-WATER: the goal waypoint sits on charted land with no water this boat can use within 5000 m of it. No path was computed.',
      ],
    });
    const plan = planOf(good, bad);
    expect(plan.combined).toBeNull();
    const route: Route = {id: 'r', name: '', waypoints: [A, B, C], plannedSpeedKts: null, departAt: null, updatedAt: 0};
    expect(applyPlan(route, plan)).toBe(route);
    const text = report(plan);
    expect(text[0]).toMatch(
      /^1 of 2 legs are not usable, so there is no route to show\. A route is only as good as its worst leg/,
    );
    expect(text.slice(1)).toEqual([
      'Point → 40.200, -70.000 — no path through charted, deep-enough water',
      'Move the stop at one end of that leg into open water, or drop it.',
      'The destination waypoint sits on charted land or in water your boat can’t use, with no water deep enough for your boat anywhere near it. No path was computed.',
      'Nothing has been drawn. A short way ashore is bridged automatically — a dock or a marina usually sits on charted land — but this waypoint is too far from anything routable. Drag it onto open water, or pick a spot just off the dock, and auto-route again.',
    ]);
  });

  it('says a 190 km leg is too far apart to route, without fetching anything', async () => {
    const far = wp('f', 41.71, -70);
    const result = await routeLeg(A, far, {draftM: 1.5, env: testChartEnv({encDirect: 'http://127.0.0.1:9'})});
    expect(result.outcome).toBe('not-built');
    expect(result.log[0]).toBe(
      'CAPPED: the direct distance is 190.1 km, past the 185.2 km auto-routing limit. No chart was fetched and no path was computed — this is the straight line, and nothing along it has been examined.',
    );
    expect(result.distanceByVerdict.unknown).toBeCloseTo(result.directDistanceM, 6);
    const text = report(planOf(judgeLeg(A, far, result)), {placedCount: 2});
    expect(text[0]).toBe(
      'These two waypoints are too far apart to auto-route between, so no chart was fetched and no path was worked out — try two waypoints closer together.',
    );
    expect(text.at(-1)).toBe(
      'Nothing has been drawn. A path is only ever built from water the chart records as deep enough — never across land, a charted shoal or a charted obstruction . You can still place waypoints yourself and check the depths along them.',
    );
  });

  it("shows the Erie Canal's figures, and that a 4.6 m vessel does not clear its lowest bridge", () => {
    const canal = judgeLeg(
      A,
      B,
      leg([A, B], [seg(20000, 'unknown', 'unknown')], {
        canalDistanceM: 20000,
        canalLanes: ['ERIE CANAL'],
        routedBy: 'graph',
      }),
    );
    const text = report(planOf(canal), {vesselHeightM: 4.6});
    expect(text).toContain(
      '10.8 nm of this path runs in the Erie Canal (west of Three Rivers). A canal is a maintained channel, so it is judged against the depth its operator publishes rather than the chart under it — and on a canal the chart is not what decides whether you can go.',
    );
    expect(text).toContain(
      'Controlling depth 9 ft on the shallowest part of your route. That is what it holds today, not the depth it is designed for.',
    );
    expect(text).toContain(
      'Lowest fixed bridge 15.5 ft — measure your air draft, not your mast. This is the figure that turns boats back. Your vessel height (15.1 ft) does not clear it.',
    );
    expect(text).toContain('Locks are 296 ft × 44.45 ft usable; 43.5 ft is the recommended maximum beam.');
    const lines = routeReport({...baseState, plan: planOf(canal), vesselHeightM: 3}, 'nautical');
    expect(lines.map(lineText)).toContain(
      'Lowest fixed bridge 15.5 ft — measure your air draft, not your mast. This is the figure that turns boats back. Your vessel height (9.8 ft) is 5.7 ft under it on the published figure.',
    );
    expect(lines.at(-2)!.segments.find((s) => s.text === 'NYS Canals')?.href).toBe('https://canals.test/navigation');
  });

  it('says what is building, and asks for a draft first', () => {
    expect(routeReport({...baseState, building: true, placedCount: 4}, 'nautical').map(lineText)).toEqual([
      'Building the route — 3 legs…',
    ]);
    expect(routeReport({...baseState, building: true, placedCount: 2}, 'nautical').map(lineText)).toEqual([
      'Building the route…',
    ]);
    expect(routeReport({...baseState, hasDraft: false}, 'nautical').map(lineText)).toEqual([
      'Set your boat’s draft in Trip Settings to build this route.',
    ]);
  });

  it('describes the shore approach at each end', () => {
    const result = leg(
      [A, wp('r1', 40.001, -70, '', 'routed'), wp('r2', 40.099, -70, '', 'routed'), B],
      [seg(120, 'land', 'hazard'), seg(10000), seg(80, 'passable')],
      {endpointGapM: {start: 120, goal: 80}},
    );
    const text = report(planOf(judgeLeg(A, B, result)), {placedCount: 2});
    expect(text).toContain('The first 0.06 nm and the last 0.04 nm of this path are a shore approach.');
    expect(text).toContain(
      'The waypoint sits on charted land or in water shallower than your boat needs, as docks and marinas do. That stretch was not routed — it is drawn and marked for what it crosses, and getting to the waypoint itself is yours to judge.',
    );
  });
});

describe('building a route', {timeout: SLOW_MS}, () => {
  let enc: FakeEncDirect;
  let tiles: FakeTiles;
  beforeAll(async () => {
    enc = await FakeEncDirect.start({227: [boxFeature(39.95, -70.05, 40.05, -69.95, {DRVAL1: 8})]});
    tiles = await FakeTiles.start();
    for (const kind of ['land', 'depth', 'bathy', 'graph'] as const) tiles.meta(kind, {status: 404});
  });
  afterAll(async () => {
    await enc.close();
    await tiles.close();
  });
  const env = () => testChartEnv({encDirect: enc.origin, cloudApiBase: tiles.origin});

  it('routes every leg on the chart grid when the graph has no coverage, and refuses the plan for a failed leg', async () => {
    const placed = [wp('a', 40, -70.01, 'Home'), wp('b', 40, -69.99), wp('c', 41.8, -69.99)];
    const plan = (await planRoute(placed, {draftM: 1.5, allowUnsurveyed: true, env: env()}))!;
    expect(plan.legs[0]!.result).toMatchObject({outcome: 'routed', routedBy: 'raster', cellM: expect.any(Number)});
    expect(plan.legs[0]!.result.log).toContain(
      'the routing graph has no coverage here; routing from the chart instead',
    );
    expect(plan.legs[0]!.result.log[0]).toMatch(
      /^box: 39\.9955,-70\.0159 → 40\.0045,-69\.9841 \(0\.5 km margin around a 1\.7 km leg\)$/,
    );
    expect(plan.legs[1]!.refusal).toBe('no-path');
    expect(plan.combined).toBeNull();
    expect(routeReport({...baseState, plan}, 'nautical').map(lineText)[0]).toMatch(/^1 of 2 legs are not usable/);
  });

  it('builds once while a build runs, and joins the legs of a good plan', async () => {
    const builder = makeRouteBuilder(env());
    const route: Route = {
      id: 'r',
      name: '',
      plannedSpeedKts: null,
      departAt: null,
      updatedAt: 0,
      waypoints: [wp('a', 40, -70.01), wp('b', 40, -69.99), wp('c', 40.01, -69.99)],
    };
    const settings = parsePlannerSettings({draftM: 1.5, routingModel: 'raster'});
    const first = builder.build(route, settings);
    expect(builder.running).toBe(true);
    expect(await builder.build(route, settings)).toBeNull();
    const plan = (await first)!;
    expect(plan.combined).not.toBeNull();
    const applied = applyPlan(route, plan);
    expect(applied.waypoints.filter((w) => w.via === 'placed').map((w) => w.id)).toEqual(['a', 'b', 'c']);
    expect(applied.waypoints[0]!.id).toBe('a');
    expect(applied.waypoints.at(-1)!.id).toBe('c');
    expect(await builder.build(route, parsePlannerSettings({}))).toBeNull();
  });
});
