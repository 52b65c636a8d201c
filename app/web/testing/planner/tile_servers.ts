// The prepared tiles' tests' bed for one test file: the fake tile sets and a fake ENC Direct on
// loopback (its depth layer answering 4 m over the region), cleared before each test, and the
// chart environment that reaches them. The bindings are live: each test sees its own.

import {afterAll, beforeAll, beforeEach} from 'vitest';

import {testChartEnv} from './chart_env';
import {boxFeature, FakeEncDirect} from './fake_enc_direct';
import {FakeTiles} from './fake_tiles';

export let tiles: FakeTiles;
export let enc: FakeEncDirect;

export function layTileServers(): void {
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
}

/** The region every tile set of a test declares. */
export const REGION = {minLon: -70.5, maxLon: -69.5, minLat: 39.5, maxLat: 40.5};
export const env = () => testChartEnv({cloudApiBase: tiles.origin, encDirect: enc.origin});
