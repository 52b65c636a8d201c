// The land mask: water, land and nothing known, and why it is missing.

import {describe, expect, it} from 'vitest';
import {boxRing} from '../../testing/planner/fake_tiles';
import {env, layTileServers, REGION, tiles} from '../../testing/planner/tile_servers';
import {landMaskAt, loadLandMask} from './land_mask';

layTileServers();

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
