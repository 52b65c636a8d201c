// The survey bathymetry: sounded, no-data and shallow points, and the grid's last column and row.

import {describe, expect, it} from 'vitest';
import {bathyTile} from '../../testing/planner/fake_tiles';
import {env, layTileServers, REGION, tiles} from '../../testing/planner/tile_servers';
import {bathyDepthAt, readBathyTile, surveyBathymetryAt} from './survey_tiles';

layTileServers();

describe('survey bathymetry', () => {
  const grid = bathyTile([-70.1, 39.9, -69.9, 40.1], 2, 2, [50, -32768, 12, 30]);

  it('counts sounded points, skips no-data cells and flags the shallow ones', async () => {
    tiles.meta('bathy', {regions: [REGION], zoom: 10});
    tiles.allTiles('bathy', grid);
    const note = await surveyBathymetryAt(
      [
        {lat: 40.05, lon: -70.05}, // 5.0 m
        {lat: 40.05, lon: -69.95}, // no data
        {lat: 39.95, lon: -70.05}, // 1.2 m
        {lat: 45, lon: -70}, // outside the regions
      ],
      1.25,
      env(),
    );
    expect(note).toEqual({covered: 2, shallower: 1, minM: 1.2});
    expect(await surveyBathymetryAt([], 1, env())).toEqual({covered: 0, shallower: 0, minM: null});
    tiles.meta('bathy', {status: 404});
    expect(await surveyBathymetryAt([{lat: 40, lon: -70}], 1, env())).toBeNull();
  });

  it('reads the last column and row on the east and south edges instead of past them', () => {
    const decoded = readBathyTile(grid)!;
    expect(bathyDepthAt(decoded, 39.9, -69.9)).toBe(3);
    expect(bathyDepthAt(decoded, 40.1, -70.1)).toBe(5);
    expect(bathyDepthAt(decoded, 39.89, -70)).toBeNull();
    expect(() => readBathyTile({...grid, w: 3})).toThrow('grid is 4 cells, expected 6');
  });
});
