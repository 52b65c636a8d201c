import {VectorTile} from '@mapbox/vector-tile';
import {PbfReader} from 'pbf';
import {expect, it} from 'vitest';

import {chartTile} from './routes/map_tiles';

it('writes chart tiles the vector tile reader reads back, each area cut to the tile', () => {
  // Tile 10/312/378 spans about 70.31° W to 69.96° W; the area starts at 70° W.
  const bytes = chartTile([{box: [-70, 41.9, -69.4, 42.5], drval1: 5}], 10, 312, 378);
  const layer = new VectorTile(new PbfReader(bytes)).layers.depare;
  expect(layer?.length).toBe(1);
  const feature = layer!.feature(0);
  expect([feature.type, feature.properties]).toEqual([3, {DRVAL1: 5}]);
  const lons = feature.toGeoJSON(312, 378, 10).geometry as {coordinates: number[][][]};
  const ring = lons.coordinates[0]!.map(([lon]) => Math.round((lon ?? 0) * 100) / 100);
  expect(Math.min(...ring)).toBe(-70);
  expect(Math.max(...ring)).toBe(-69.96);
  expect(new VectorTile(new PbfReader(chartTile([], 10, 0, 0))).layers.depare).toBeUndefined();
});
