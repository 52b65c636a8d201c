// The chart land test: land from the vector tile unless a deeper band overrules it, and the tiles it skips or refuses.

import {describe, expect, it} from 'vitest';
import {boxRing} from '../../testing/planner/fake_tiles';
import {writeMvt} from '../../testing/planner/mvt_writer';
import {env, layTileServers, tiles} from '../../testing/planner/tile_servers';
import {chartLandTest} from './chart_land';
import {tileX, tileY} from './prepared_tiles';

layTileServers();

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
