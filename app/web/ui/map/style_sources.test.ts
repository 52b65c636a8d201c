// The style's sources: an export service asked for 256 px image tiles with its own parameters
// encoded, and the caller's lines drawn from what it gave, or from nothing.

import {describe, expect, it} from 'vitest';

import {TEST_MAP_HOSTS} from '../../testing/map_hosts';
import {DEFAULT_MAP_PREFS} from './map_prefs';
import {exportTiles, type StyleInput, styleSources} from './style_sources';

const BOX = 'bbox={bbox-epsg-3857}&bboxSR=3857&imageSR=3857&size=256,256&format=png32&transparent=true&dpi=96';

const input: StyleInput = {
  prefs: DEFAULT_MAP_PREFS,
  hosts: TEST_MAP_HOSTS,
  chart: null,
  survey: null,
  street: null,
};

describe('the style’s sources', () => {
  it.each([
    [{}, `http://t/x/export?${BOX}&f=image`],
    [{layers: 'show:0,1'}, `http://t/x/export?${BOX}&layers=show%3A0%2C1&f=image`],
    [{a: '1', b: 'x y'}, `http://t/x/export?${BOX}&a=1&b=x%20y&f=image`],
  ])('asks an export service for image tiles with %j', (extra, url) => {
    expect(exportTiles('http://t/x/export', extra)).toBe(url);
  });

  it('draws the caller’s lines from what it gave, and from nothing when it gave none', () => {
    const track: GeoJSON.FeatureCollection = {
      type: 'FeatureCollection',
      features: [{type: 'Feature', properties: {}, geometry: {type: 'Point', coordinates: [1, 2]}}],
    };
    const empty = {type: 'geojson', data: {type: 'FeatureCollection', features: []}};
    const given = styleSources({...input, data: {track}});
    expect(given.track).toEqual({type: 'geojson', data: track});
    expect([given.route, given['route-preview'], given.rings]).toEqual([empty, empty, empty]);
    expect(given).not.toHaveProperty('route-marks');
    expect(styleSources({...input, marks: track})['route-marks']).toEqual({type: 'geojson', data: track});
  });
});
