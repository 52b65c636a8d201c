// The prepared tile sets: the Web Mercator tile of a point, and a batch's points grouped by tile.

import {describe, expect, it} from 'vitest';
import {pointsByTile, tileX, tileY} from './prepared_tiles';

describe('tile addressing', () => {
  it('finds the Web Mercator tile of a point', () => {
    expect([tileX(-70, 10), tileY(40, 10)]).toEqual([312, 387]);
    expect([tileX(180, 2), tileY(-89.9, 2)]).toEqual([3, 3]);
  });

  it('groups a batch by tile in the order first met, leaving out what no region holds', () => {
    const meta = {
      regions: [{minLon: -70.5, maxLon: -69.5, minLat: 39.5, maxLat: 40.5}],
      zoom: 10,
      version: 1,
      attribution: null,
      notForNavigation: null,
    };
    const groups = pointsByTile(
      [
        {lat: 40, lon: -70}, // tile 312/387
        {lat: 45, lon: -70}, // outside the region
        {lat: 40.3, lon: -69.6}, // another tile
        {lat: Number.NaN, lon: -70},
        {lat: 40.001, lon: -69.999}, // the first tile again
      ],
      meta,
    );
    expect(groups.map((g) => [`${g.tile.z}/${g.tile.x}/${g.tile.y}`, g.indices])).toEqual([
      ['10/312/387', [0, 4]],
      [`10/${tileX(-69.6, 10)}/${tileY(40.3, 10)}`, [2]],
    ]);
  });
});
