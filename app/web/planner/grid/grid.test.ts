import {afterAll, beforeAll, describe, expect, it} from 'vitest';

import {testChartEnv} from '../../testing/planner/chart_env';
import {boxFeature, FakeEncDirect, pointFeature} from '../../testing/planner/fake_enc_direct';
import {boxRing, FakeTiles} from '../../testing/planner/fake_tiles';
import {makeArea} from '../charts/common';
import type {Box} from '../route/geo';
import type {Waypoint} from '../route/route_model';
import {CLASS_NAMES, HAZARD, LAND, PASSABLE, SHALLOW, SURVEY, UNKNOWN} from './cells';
import {routeOnGrid} from './grid_router';
import {buildGrid, cellOf, cellsOnLine, gridGeometry, type RoutingGrid} from './routing_grid';
import {buildWaterModel, type WaterModel} from './water_model';

// These talk to loopback fakes over many requests; a busy machine can take a while.
const SLOW_MS = 60_000;

const BOX: Box = {minLat: 40, minLon: -70, maxLat: 40.02, maxLon: -69.97}; // about 2.2 km × 2.5 km

function model(extra: Partial<WaterModel> = {}): WaterModel {
  return {
    bbox: BOX,
    depthAreas: [],
    landAreas: [],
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
    ...extra,
  };
}

const deep = (box: Box = BOX, depth = 10, band = 5) =>
  makeArea([boxRing(box.minLat, box.minLon, box.maxLat, box.maxLon)], depth, band);
const wp = (id: string, lat: number, lon: number): Waypoint => ({id, name: '', lat, lon, via: 'placed'});
const classAtPoint = (grid: RoutingGrid, lat: number, lon: number) =>
  CLASS_NAMES[grid.classes[cellOf(grid, {lat, lon})]!];
let ids = 0;
const makeId = () => `r${++ids}`;

describe('grid geometry', () => {
  it('keeps 60 m cells on a 40 km box and coarsens an 80 km one, saying so', () => {
    const box40 = {
      minLat: 40,
      maxLat: 40 + 40000 / 111194.93,
      minLon: -70,
      maxLon: -70 + 40000 / (111194.93 * Math.cos((40.18 * Math.PI) / 180)),
    };
    const g40 = gridGeometry(box40, 60, 1_000_000);
    expect(g40.coarsened).toBe(false);
    expect(g40.cols * g40.rows).toBeGreaterThan(440_000);
    expect(g40.cols * g40.rows).toBeLessThan(450_000);
    const box80 = {...box40, maxLat: 40 + 80000 / 111194.93, maxLon: -70 + 2 * (box40.maxLon + 70)};
    const g80 = gridGeometry(box80, 60, 1_000_000);
    expect(g80.coarsened).toBe(true);
    expect(g80.cols * g80.rows).toBeLessThanOrEqual(1_000_000);
    // The same rule under a smaller cap, so the test builds a small grid.
    const grid = buildGrid(model({bbox: box80}), {requiredDepthM: 2, maxCells: 20_000});
    expect(grid.coarsenedFromM).toBe(60);
    expect(grid.cols * grid.rows).toBeLessThanOrEqual(20_000);
    expect(grid.log[0]).toMatch(
      /^grid: \d+ × \d+ = \d+ cell\(s\) at \d+\.\d m — COARSENED from the requested 60 m to stay under the cell cap; any channel narrower than \d+ m cannot be represented at this size$/,
    );
  });

  it('lists the cells of a line in order, once each', () => {
    const grid = buildGrid(model(), {requiredDepthM: 2});
    const cells = cellsOnLine(grid, {lat: 40.001, lon: -69.999}, {lat: 40.001, lon: -69.99});
    expect(new Set(cells).size).toBe(cells.length);
    expect(cells[0]).toBe(cellOf(grid, {lat: 40.001, lon: -69.999}));
    expect(cells.at(-1)).toBe(cellOf(grid, {lat: 40.001, lon: -69.99}));
  });
});

describe('classifying the grid', () => {
  it('takes the depth of the highest band, and flags shoal outlines only where no higher band is stored', () => {
    const inner = {minLat: 40.005, minLon: -69.995, maxLat: 40.015, maxLon: -69.975};
    const grid = buildGrid(model({depthAreas: [deep(BOX, 2, 5), deep(inner, 6, 7)]}), {
      requiredDepthM: 3,
      corridorHalfWidthM: 0,
    });
    const overlapped = cellOf(grid, {lat: 40.01, lon: -69.985});
    expect(grid.chartedDepthM[overlapped]).toBe(6);
    expect(classAtPoint(grid, 40.01, -69.985)).toBe('passable');
    expect(classAtPoint(grid, 40.002, -69.985)).toBe('shallow');
    expect(grid.chartedDepthM[cellOf(grid, {lat: 40.002, lon: -69.985})]).toBe(2);
  });

  it('makes a cell under a land area and a danger land', () => {
    const grid = buildGrid(
      model({
        depthAreas: [deep()],
        landAreas: [[boxRing(40.009, -69.99, 40.011, -69.985)]],
        hazards: [
          {
            layerId: 36,
            objectClass: 'WRECKS',
            geometryKind: 'point',
            objectId: 1,
            vertices: [[-69.9875, 40.01]],
            valsouM: 1,
            objnam: null,
          },
          {
            layerId: 36,
            objectClass: 'WRECKS',
            geometryKind: 'point',
            objectId: 2,
            vertices: [[-69.975, 40.005]],
            valsouM: 1,
            objnam: null,
          },
        ],
      }),
      {requiredDepthM: 2, corridorHalfWidthM: 0},
    );
    expect(classAtPoint(grid, 40.01, -69.9875)).toBe('land');
    expect(classAtPoint(grid, 40.005, -69.975)).toBe('hazard');
    expect(classAtPoint(grid, 40.015, -69.975)).toBe('passable');
  });

  it.each([
    [60, 0],
    [20, 2],
  ])('with %d m cells spreads a 50 m standoff by %d cells', (cellM, spread) => {
    const water = model({depthAreas: [deep()], landAreas: [[boxRing(40.0095, -69.9855, 40.0105, -69.9845)]]});
    const base = buildGrid(water, {requiredDepthM: 2, cellM, corridorHalfWidthM: 0});
    const grid = buildGrid(water, {requiredDepthM: 2, cellM});
    const applied = spread * grid.cellM + grid.cellM / 2;
    expect(grid.corridorAppliedM).toBeCloseTo(applied, 9);
    expect(grid.log).toContain(
      `standoff applied around restrictive cells: ${applied.toFixed(0)} m (${spread} cell(s) of spread plus half a cell of edge marking; requested 50 m)`,
    );
    const row = cellOf(grid, {lat: 40.01, lon: -69.985});
    const rowStart = row - (row % grid.cols);
    let east = row;
    while (base.classes[east + 1] === LAND) east++;
    expect(east - rowStart + spread + 1).toBeLessThan(grid.cols);
    expect(grid.classes[east + spread]).toBe(LAND);
    expect(grid.classes[east + spread + 1]).toBe(PASSABLE);
  });

  it('opens survey water where the chart is silent, and land still spreads into it', () => {
    const values = new Int16Array(4).fill(50);
    const grid = buildGrid(
      model({
        landAreas: [[boxRing(40.009, -69.99, 40.011, -69.985)]],
        survey: {
          regions: [BOX],
          tiles: [{bbox: [-70, 40, -69.97, 40.02], w: 2, h: 2, nodata: -32768, values}],
          attribution: 'x',
          notForNavigation: 'y',
        },
      }),
      {requiredDepthM: 2, cellM: 20},
    );
    expect(classAtPoint(grid, 40.002, -69.99)).toBe('survey');
    expect(classAtPoint(grid, 40.01, -69.9847)).toBe('land'); // two cells east of the land's edge
    expect(grid.log).toContainEqual(
      expect.stringMatching(/^survey bathymetry: \d+ cell\(s\) opened as MARKED survey water/),
    );
  });

  it('calls everything unknown without a draft', () => {
    const grid = buildGrid(model({depthAreas: [deep()]}), {requiredDepthM: null});
    expect(grid.counts.unknown).toBe(grid.cols * grid.rows);
    expect(grid.log).toContain(
      'no usable draft, so no depth comparison was possible: every water cell is UNKNOWN and no cell is charted deeper than the boat needs',
    );
  });

  it('opens a danger-free channel as passable, and one within 50 m of a wreck only as caution water', () => {
    const land = [[boxRing(40, -70, 40.02, -69.97)]];
    const channelDepth = [deep({minLat: 40.0095, minLon: -70, maxLat: 40.0105, maxLon: -69.97}, 5, 9)];
    const lane = {
      id: 'l1',
      band: 5,
      name: 'Cut',
      points: [
        [-69.999, 40.01],
        [-69.971, 40.01],
      ] as [number, number][],
    };
    const clear = buildGrid(model({landAreas: land, depthAreas: channelDepth, corridors: [lane]}), {requiredDepthM: 2});
    expect(classAtPoint(clear, 40.01, -69.985)).toBe('passable');
    expect(classAtPoint(clear, 40.015, -69.985)).toBe('land');
    expect(clear.log).toContainEqual(
      expect.stringMatching(
        /^channel centerlines: 1 of 1 lane\(s\) charted deep enough for this boat; \d+ cell\(s\) opened along them$/,
      ),
    );
    const wreck = {
      layerId: 36,
      objectClass: 'WRECKS' as const,
      geometryKind: 'point' as const,
      objectId: 9,
      vertices: [[-69.985, 40.0103]] as [number, number][],
      valsouM: 1,
      objnam: null,
    };
    const marked = buildGrid(model({landAreas: land, depthAreas: channelDepth, corridors: [lane], hazards: [wreck]}), {
      requiredDepthM: 2,
    });
    expect(classAtPoint(marked, 40.01, -69.99)).toBe('caution');
    expect(marked.log.at(-1)).toMatch(
      /; 1 segment\(s\) pass within 50 m of a charted danger and are opened only as MARKED caution water$/,
    );
    const routed = routeOnGrid(wp('a', 40.01, -69.998), wp('b', 40.01, -69.972), marked, {makeId});
    expect(routed.outcome).toBe('routed');
    expect(routed.distanceByCellClass.caution).toBeGreaterThan(0);
  });
});

describe('routing on the grid', () => {
  it('goes round an island and reports it clear', () => {
    const grid = buildGrid(model({depthAreas: [deep()], landAreas: [[boxRing(40.005, -69.988, 40.015, -69.982)]]}), {
      requiredDepthM: 2,
    });
    const result = routeOnGrid(wp('a', 40.01, -69.995), wp('b', 40.01, -69.975), grid, {makeId});
    expect(result.outcome).toBe('routed');
    expect(result.waypoints[0]!.id).toBe('a');
    expect(result.waypoints.at(-1)!.id).toBe('b');
    expect(result.waypoints.length).toBeGreaterThan(2);
    expect(result.waypoints.slice(1, -1).every((w) => w.via === 'routed' && w.name === '')).toBe(true);
    expect(result.distanceByVerdict.clear).toBeCloseTo(result.distanceM, 6);
    expect(result.distanceM).toBeGreaterThan(result.directDistanceM);
    expect(result.log.at(-1)).toMatch(/^route: \d+\.\d\d km over \d+ segment\(s\) against a 1\.70 km straight line/);
  });

  it('snaps a start inside a marina on charted land to water, drawing the gap as its own segment', () => {
    const grid = buildGrid(model({depthAreas: [deep()], landAreas: [[boxRing(40, -70, 40.02, -69.99)]]}), {
      requiredDepthM: 2,
    });
    const result = routeOnGrid(wp('a', 40.01, -69.992), wp('b', 40.01, -69.975), grid, {makeId});
    expect(result.outcome).toBe('routed');
    expect(result.endpointGapM.start).toBeGreaterThan(100);
    expect(result.endpointGapM.start).toBeLessThan(5000);
    expect(result.log).toContainEqual(
      expect.stringMatching(
        /^SNAPPED: the start waypoint sits on charted land; the path starts \d+ m away in the nearest connected water this boat can use\. The gap is drawn and marked, not routed\.$/,
      ),
    );
    expect(result.segments[0]!.cellClass).toBe('land');
    expect(result.segments[0]!.verdict).toBe('hazard');
    expect(result.segments[0]!.distanceM).toBeCloseTo(result.endpointGapM.start, 6);
  });

  it('says two lakes are not connected', () => {
    const grid = buildGrid(model({depthAreas: [deep()], landAreas: [[boxRing(40, -69.987, 40.02, -69.983)]]}), {
      requiredDepthM: 2,
    });
    const inWater = routeOnGrid(wp('a', 40.01, -69.995), wp('b', 40.01, -69.975), grid, {makeId});
    expect(inWater.outcome).toBe('no-path');
    expect(inWater.log.at(-1)).toMatch(
      /^no route found through charted, deep-enough water inside this area — \d+ cell\(s\) were examined\. Nothing is drawn as a path\.$/,
    );
    const docks = routeOnGrid(wp('a', 40.01, -69.9866), wp('b', 40.01, -69.9834), grid, {makeId, maxSnapM: 150});
    expect(docks.log.at(-1)).toBe(
      'the water nearest the start and the water nearest the destination are not connected by water this boat can use; no path was computed',
    );
    expect(docks).toMatchObject({outcome: 'no-path', segments: [], distanceM: 0});
    const landlocked = routeOnGrid(wp('a', 40.01, -69.985), wp('b', 40.01, -69.975), grid, {makeId, maxSnapM: 100});
    expect(landlocked.log.at(-1)).toBe(
      'NO-WATER: the start waypoint sits on charted land with no water this boat can use within 100 m of it. No path was computed.',
    );
  });

  it('stops at its expansion cap without calling it a finding', () => {
    const grid = buildGrid(model({depthAreas: [deep()]}), {requiredDepthM: 2});
    const result = routeOnGrid(wp('a', 40.001, -69.999), wp('b', 40.019, -69.971), grid, {makeId, maxExpansions: 10});
    expect(result.outcome).toBe('no-path');
    expect(result.log.at(-1)).toBe(
      'CAPPED: the search hit its 10-expansion limit before reaching the destination, so it stopped looking. No path was computed and nothing is drawn as one — this is not a finding that no route exists.',
    );
  });

  it('crosses unknown water only when allowed, and reports it as not known', () => {
    const grid = buildGrid(model(), {requiredDepthM: 2});
    expect(routeOnGrid(wp('a', 40.01, -69.995), wp('b', 40.01, -69.975), grid, {makeId}).outcome).toBe('no-path');
    const allowed = routeOnGrid(wp('a', 40.01, -69.995), wp('b', 40.01, -69.975), grid, {
      makeId,
      allowUnsurveyed: true,
    });
    expect(allowed.outcome).toBe('routed');
    expect(allowed.distanceByVerdict.unknown).toBeCloseTo(allowed.distanceM, 6);
    expect(allowed.log[0]).toBe('unsurveyed water is allowed on this search; any crossing of it is reported as such');
  });
});

describe('the water model from the chart services', {timeout: SLOW_MS}, () => {
  let enc: FakeEncDirect;
  let tiles: FakeTiles;
  beforeAll(async () => {
    enc = await FakeEncDirect.start({
      227: [boxFeature(40, -70, 40.02, -69.97, {DRVAL1: 8})],
      233: [boxFeature(40.009, -69.99, 40.011, -69.985, {OBJECTID: 1})],
      36: [pointFeature(40.015, -69.98, {OBJECTID: 4, VALSOU: 1}), {geometry: null, properties: {OBJECTID: 5}}],
    });
    tiles = await FakeTiles.start();
    tiles.meta('land', {status: 404});
    tiles.meta('depth', {regions: [{minLon: -70.5, maxLon: -69.5, minLat: 39.5, maxLat: 40.5}], zoom: 10});
    tiles.allTiles('depth', {
      areas: [],
      lanes: [
        {
          id: 'l',
          nam: 'Cut',
          pts: [
            [-69.99, 40.01],
            [-69.98, 40.01],
          ],
        },
      ],
    });
    tiles.meta('bathy', {regions: [{minLon: 10, maxLon: 11, minLat: 10, maxLat: 11}], zoom: 10});
  });
  afterAll(async () => {
    await enc.close();
    await tiles.close();
  });
  const env = () => testChartEnv({encDirect: enc.origin, cloudApiBase: tiles.origin});

  it('asks every layer over the box and logs what it found', async () => {
    const m = await buildWaterModel(BOX, env());
    expect(m.complete).toBe(true);
    expect(m.requestCount).toBe(10);
    expect(m.depthAreas).toHaveLength(1);
    expect(m.landAreas).toHaveLength(1);
    expect(m.hazards).toHaveLength(1);
    expect(m.unplaceableHazardCount).toBe(1);
    expect(m.corridors.map((c) => c.name)).toEqual(['Cut']);
    expect(m.log).toEqual(
      expect.arrayContaining([
        'layer 227 Harbor.Depth_Area: 1 polygon(s)',
        'layer 36 Harbor.Wreck_point: 1 charted danger(s)',
        'land mask: not available (HTTP 404) — running without it, as before it existed',
        'depth tiles: 1 tile(s), 0 charted depth area(s), 1 channel centerline(s) over 1 region(s)',
        'survey bathymetry: this box is outside every declared coverage region',
        'water model: 10 envelope request(s), 1 depth area(s), 1 land area(s), 0 unsurveyed area(s), 1 charted danger(s)',
        '1 charted danger(s) came back with no usable geometry and cannot be placed on the grid',
      ]),
    );
    const envelope = JSON.parse(enc.requestsTo(227)[0]!.fields.geometry!);
    expect(envelope).toEqual({xmin: -70, ymin: 40, xmax: -69.97, ymax: 40.02, spatialReference: {wkid: 4326}});
  });

  it('spends at most 48 requests on a layer that keeps truncating, and then never reports clear', async () => {
    enc.requests.length = 0;
    enc.fault(227, ...Array.from({length: 60}, () => ({truncate: true as const})));
    const m = await buildWaterModel(BOX, env());
    expect(enc.requestsTo(227)).toHaveLength(48);
    expect(m.complete).toBe(false);
    expect(m.failures.some((f) => f.reason === 'budget' && f.layerId === 227)).toBe(true);
    expect(m.failures.some((f) => f.reason === 'truncated')).toBe(true);
    expect(m.log).toContain('layer 227 Harbor.Depth_Area: BUDGET EXHAUSTED, one box left unasked');
    expect(m.log.at(-1)).toMatch(/^INCOMPLETE: \d+ layer\/tile query\(ies\) went unanswered\./);
    const grid = buildGrid(m, {requiredDepthM: 2});
    const routed = routeOnGrid(wp('a', 40.002, -69.995), wp('b', 40.002, -69.975), grid, {makeId});
    expect(routed.outcome).toBe('routed');
    expect(routed.chartCoverage).toBe('incomplete');
    expect(routed.distanceByVerdict.clear).toBe(0);
    expect(routed.distanceByCellClass.passable).toBeGreaterThan(0);
  });

  it('records a failed layer as unanswered', async () => {
    enc.clearFaults();
    enc.failLayer(230, 500, 1);
    const m = await buildWaterModel(BOX, env());
    expect(m.failures).toEqual([
      expect.objectContaining({layerId: 230, reason: 'request', error: 'ENC Direct HTTP 500 on layer 230'}),
    ]);
    expect(m.log).toContain('layer 230 Harbor.Unsurveyed_Area: FAILED — ENC Direct HTTP 500 on layer 230');
  });
});

// Class codes are part of the stored grid.
it('stores classes in their fixed order', () => {
  expect([PASSABLE, UNKNOWN, SHALLOW, HAZARD, LAND, SURVEY]).toEqual([0, 1, 2, 3, 4, 6]);
});
