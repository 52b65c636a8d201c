import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {testChartEnv} from '../../testing/planner/chart_env';
import {boxFeature, FakeEncDirect, pointFeature} from '../../testing/planner/fake_enc_direct';
import {ANTIMERIDIAN_MESSAGE, makeDepthSamplers, TRUNCATED_MESSAGE} from './enc_direct';
import {makeHazardQuery} from './hazards';
import {makeQualityQuery} from './quality';

let enc: FakeEncDirect;
beforeAll(async () => {
  enc = await FakeEncDirect.start();
});
afterAll(() => enc.close());
beforeEach(() => {
  enc.requests.length = 0;
  enc.transferLimit = Infinity;
  enc.maxPointsPerAnswer = Infinity;
  enc.setLayer(227, [
    boxFeature(40, -70, 40.1, -69.9, {DRVAL1: 5, DRVAL2: 10}),
    boxFeature(40.05, -70, 40.1, -69.95, {DRVAL1: 2, DRVAL2: 5}),
  ]);
});

const env = () => testChartEnv({encDirect: enc.origin});
const line = (n: number, lat = 40.02) => Array.from({length: n}, (_, i) => ({lat, lon: -69.99 + i * 0.00005}));

describe('the depth samplers', () => {
  it('answer the smallest charted depth at a point, null outside every area, and cache', async () => {
    const {sampler} = makeDepthSamplers(env());
    expect(await sampler(40.07, -69.97)).toBe(2);
    expect(await sampler(40.02, -69.97)).toBe(5);
    expect(await sampler(41, -69.97)).toBeNull();
    expect(await sampler(40.07, -69.97)).toBe(2);
    expect(enc.requests).toHaveLength(3);
    expect(enc.requests[0]!.fields).toMatchObject({
      geometry: '-69.97,40.07',
      geometryType: 'esriGeometryPoint',
      inSR: '4326',
      returnGeometry: 'false',
      f: 'json',
    });
    await expect(sampler(NaN, 1)).rejects.toThrow('Non-finite position (NaN, 1)');
  });

  it('space requests at least 120 ms apart', async () => {
    const e = env();
    const {sampler} = makeDepthSamplers(e);
    await sampler(40.01, -69.99);
    await sampler(40.02, -69.99);
    await sampler(40.03, -69.99);
    expect(e.clock.sleeps).toEqual([120, 120]);
  });

  it('asks 1,500 points as 1000 and 500, and a truncated chunk again as halves', async () => {
    enc.maxPointsPerAnswer = 999;
    const {batchSampler} = makeDepthSamplers(env());
    const answers = await batchSampler(line(1500));
    expect(enc.requests.map((r) => r.pointCount)).toEqual([1000, 500, 500, 500]);
    expect(enc.requests[0]!.method).toBe('POST');
    expect(answers.every((a) => a.depthM === 5 && !a.failed)).toBe(true);
  });

  it('asks one position once for three identical points', async () => {
    const {batchSampler} = makeDepthSamplers(env());
    const answers = await batchSampler([
      {lat: 40.07, lon: -69.97},
      {lat: 40.07, lon: -69.97},
      {lat: 40.07, lon: -69.97},
      {lat: NaN, lon: 0},
    ]);
    expect(enc.requests.map((r) => r.pointCount)).toEqual([1]);
    expect(answers.slice(0, 3)).toEqual(Array(3).fill({depthM: 2, failed: false, error: null}));
    expect(answers[3]).toMatchObject({failed: true, error: 'Non-finite position (NaN, 0)'});
    await batchSampler([{lat: 40.07, lon: -69.97}]);
    expect(enc.requests).toHaveLength(1);
  });

  it('fails the points of a chunk that stays truncated after four splits', async () => {
    enc.maxPointsPerAnswer = 0;
    const {batchSampler} = makeDepthSamplers(env());
    const answers = await batchSampler(line(16));
    expect(enc.requests).toHaveLength(1 + 2 + 4 + 8 + 16);
    expect(answers.every((a) => a.failed && a.error === TRUNCATED_MESSAGE)).toBe(true);
  });

  it('refuses an answer with a depth area across the antimeridian', async () => {
    enc.setLayer(227, [boxFeature(39, -179.9, 41, 179.9, {DRVAL1: 5})]);
    const {batchSampler} = makeDepthSamplers(env());
    const answers = await batchSampler(line(3));
    expect(answers.every((a) => a.failed && a.error === ANTIMERIDIAN_MESSAGE)).toBe(true);
  });

  it.each([
    [{status: 503}, 'ENC Direct HTTP 503'],
    [{status: 200, body: '{"error":{"code":400,"message":"Invalid geometry"}}'}, 'ENC Direct error: Invalid geometry'],
    [{status: 200, body: '{"error":{}}'}, 'ENC Direct error: unspecified'],
    [{status: 200, body: '[1]'}, 'ENC Direct returned a non-object body'],
    [{status: 200, body: '{"x":1}'}, 'ENC Direct response had no features array'],
    [{status: 200, body: 'nope'}, /^ENC Direct returned unparseable JSON: /],
  ])('turns a bad answer into one message: %j', async (fault, message) => {
    enc.fault(227, fault, fault);
    const {sampler, batchSampler} = makeDepthSamplers(env());
    await expect(sampler(40.02, -69.97)).rejects.toThrow(message);
    const [entry] = await batchSampler([{lat: 40.03, lon: -69.97}]);
    expect(entry!.failed).toBe(true);
    expect(entry!.error).toMatch(message);
  });

  it('times out a request that never answers', async () => {
    enc.fault(227, {hang: true});
    const e = env();
    const {sampler} = makeDepthSamplers(e);
    const asked = sampler(40.02, -69.97);
    await expect.poll(() => enc.requests.length).toBe(1);
    e.clock.advance(15000);
    await expect(asked).rejects.toThrow('ENC Direct request timed out after 15000 ms');
    expect(e.clock.pendingTimers).toBe(0);
  });

  it('names a transport failure', async () => {
    const {batchSampler} = makeDepthSamplers(testChartEnv({encDirect: 'http://127.0.0.1:9'}));
    const [entry] = await batchSampler([{lat: 1, lon: 1}]);
    expect(entry!.error).toMatch(/^ENC Direct batch request failed: /);
  });
});

describe('charted dangers along a line', () => {
  const rocks = (n: number) =>
    Array.from({length: n}, (_, i) =>
      pointFeature(40.02 + 0.0005, -69.99 + i * 0.0001, {
        OBJECTID: i + 1,
        VALSOU: i % 7 === 0 ? null : 1 + i / 10,
        EXPSOU: i === 5 ? 2 : null,
        OBJNAM: i === 3 ? '  Old Rock ' : ' ',
      }),
    );

  it('keeps the 50 most important of 60 and counts all of them', async () => {
    enc.setLayer(34, rocks(60));
    const query = makeHazardQuery({
      env: env(),
      layers: [
        {
          id: 34,
          service: 'harbour',
          serviceName: 'Harbor.Underwater_Awash_Rock_point',
          objectClass: 'UWTROC',
          geometryKind: 'point',
          categoryField: null,
        },
      ],
    });
    const result = await query(line(100), {referenceDepthM: 2});
    expect(result.hazards).toHaveLength(50);
    expect(result.counts.total).toBe(60);
    expect(result.dropped.total).toBe(10);
    expect(result.counts.unknownDepth).toBe(9);
    expect(result.counts.shoalerThanArea).toBe(1);
    expect(result.complete).toBe(true);
    // No charted depth first, then the one flagged shoaler than its area, then by depth.
    expect(result.hazards.slice(0, 9).every((h) => h.valsouM === null)).toBe(true);
    expect(result.hazards[9]!.expsou).toBe(2);
    expect(result.hazards[10]!.valsouM).toBeCloseTo(1.1, 9);
    const named = result.hazards.find((h) => h.objectId === 4)!;
    expect(named).toMatchObject({objnam: 'Old Rock', layerId: 34, objectClass: 'UWTROC', geometryKind: 'point'});
    expect(named.distanceM).toBeCloseTo(55.66, 0);
    expect(result.log).toContain(
      'cap 50: dropped 10 lower-ranked hazard(s) from the list — 0 with no charted depth, 0 flagged shoaler than the surrounding depth area. Counts above are over ALL findings, not the capped list.',
    );
  });

  it('counts a danger found by two chunks once, and asks the layers in table order', async () => {
    enc.setLayer(36, [pointFeature(40.02, -69.99 + 1000 * 0.00005, {OBJECTID: 7, VALSOU: 3, CATWRK: 2})]);
    enc.setLayer(34, []);
    const result = await makeHazardQuery({env: env()})(line(1500));
    expect(result.counts.total).toBe(1);
    expect(result.hazards[0]).toMatchObject({objectClass: 'WRECKS', category: '2', valsouM: 3});
    expect([...new Set(enc.requests.map((r) => r.layerId))]).toEqual([34, 33, 36, 156, 158, 99]);
    expect(enc.requestsTo(36)[0]!.fields).toMatchObject({
      distance: '250',
      units: 'esriSRUnit_Meter',
      outFields: 'OBJECTID,VALSOU,CATWRK,EXPSOU,WATLEV,QUASOU,OBJNAM,SORDAT,DSNM',
    });
  });

  it('records a failed layer and says the search is incomplete', async () => {
    enc.failLayer(156, 500, 1);
    const result = await makeHazardQuery({env: env()})(line(5));
    expect(result.complete).toBe(false);
    expect(result.failures).toHaveLength(1);
    expect(result.failures[0]).toMatchObject({layerId: 156, reason: 'request', pointCount: 5});
    expect(result.failures[0]!.error.message).toBe('ENC Direct HTTP 500 on layer 156');
    expect(result.log).toContain(
      'layer 156 Harbor.Obstruction_area: FAILED over 5 point(s) — ENC Direct HTTP 500 on layer 156',
    );
    expect(result.log.at(-1)).toMatch(/^INCOMPLETE: 1 layer\/chunk query\(ies\) went unanswered/);
  });

  it('issues nothing without a usable position', async () => {
    const result = await makeHazardQuery({env: env()})([{lat: NaN, lon: 1}]);
    expect(enc.requests).toHaveLength(0);
    expect(result.failures[0]).toMatchObject({layerId: -1, serviceName: '(no query issued)', pointCount: 1});
    expect(result.failures[0]!.error.message).toBe('No usable route positions to query hazards for');
    expect(result.log).toEqual(['1 non-finite position(s) skipped', 'no usable route positions; nothing queried']);
  });
});

describe('survey quality', () => {
  it('lists the bands crossed, worst last, with their survey ends', async () => {
    enc.setLayer(223, [
      boxFeature(40, -70, 40.1, -69.9, {CATZOC: 4, SUREND: ' 19550101 '}),
      boxFeature(40, -70, 40.1, -69.9, {CATZOC: 1, SUREND: '20190101'}),
      boxFeature(40, -70, 40.1, -69.9, {CATZOC: 9}),
    ]);
    const result = await makeQualityQuery({env: env()})(line(3));
    expect(result).toMatchObject({
      worstBand: 'C',
      coverage: 'complete',
      complete: true,
      areas: [
        {band: 'A1', raw: 1, surveyEnd: '20190101'},
        {band: 'C', raw: 4, surveyEnd: '19550101'},
      ],
    });
  });

  it('reports an HTTP failure and a truncated answer', async () => {
    enc.fault(223, {status: 502});
    expect(await makeQualityQuery({env: env()})(line(3))).toMatchObject({
      coverage: 'incomplete',
      failures: [{reason: 'HTTP 502', status: 502}],
    });
    enc.setLayer(223, []);
    enc.fault(223, {truncate: true});
    expect(await makeQualityQuery({env: env()})(line(3))).toMatchObject({coverage: 'partial', complete: false});
    expect(await makeQualityQuery({env: env()})(line(3))).toMatchObject({coverage: 'no-coverage', worstBand: null});
  });
});
