// The water model from the chart services: every layer asked over the box, a layer that keeps
// truncating, and a failed layer recorded as unanswered.

import {afterAll, beforeAll, describe, expect, it} from 'vitest';

import {testChartEnv} from '../../testing/planner/chart_env';
import {boxFeature, FakeEncDirect, pointFeature} from '../../testing/planner/fake_enc_direct';
import {FakeTiles} from '../../testing/planner/fake_tiles';
import {BOX, makeId, wp} from '../../testing/planner/water_models';
import {routeOnGrid} from './grid_router';
import {buildGrid} from './routing_grid';
import {buildWaterModel} from './water_model';

// These talk to loopback fakes over many requests; a busy machine can take a while.
const SLOW_MS = 60_000;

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
