import type {LayerSpecification, StyleSpecification} from 'maplibre-gl';
import {describe, expect, it} from 'vitest';

import {TEST_MAP_HOSTS} from '../../testing/map_hosts';
import {markFeatures} from './map_geometry';
import {DEFAULT_MAP_PREFS, type MapPrefs} from './map_prefs';
import {composeStyle} from './map_style';
import type {ChartMeta, StyleInput, SurveyMeta} from './style_sources';

const hosts = TEST_MAP_HOSTS;
const chart: ChartMeta = {maxZoom: 13, version: 42};
const survey: SurveyMeta = {
  minZoom: 6,
  maxZoom: 11,
  bounds: [-93, 41, -75, 49],
  covered: ['9/100/180'],
  version: 3,
  label: 'Survey',
  edge: [
    [
      [-87, 42],
      [-86, 43],
    ],
  ],
};
const street: StyleSpecification = {
  version: 8,
  glyphs: 'http://t/ofm/fonts/{fontstack}/{range}.pbf?street',
  sources: {openmaptiles: {type: 'vector', url: 'http://t/ofm/planet'}},
  layers: [
    {id: 'background', type: 'background', paint: {'background-color': '#fff'}},
    {id: 'water', type: 'fill', source: 'openmaptiles', 'source-layer': 'water'},
    {
      id: 'place-label',
      type: 'symbol',
      source: 'openmaptiles',
      'source-layer': 'place',
      layout: {'text-field': '{name}'},
    },
  ],
};

const style = (prefs: Partial<MapPrefs>, extra: Partial<StyleInput> = {}) =>
  composeStyle({prefs: {...DEFAULT_MAP_PREFS, ...prefs}, hosts, chart, survey, street, ...extra});
const shown = (s: StyleSpecification) =>
  s.layers
    .filter((layer) => (layer.layout as {visibility?: string} | undefined)?.visibility !== 'none')
    .map((l) => l.id);
const layer = (s: StyleSpecification, id: string) => s.layers.find((l) => l.id === id) as LayerSpecification;
const paint = (s: StyleSpecification, id: string) => (layer(s, id) as {paint?: Record<string, unknown>}).paint ?? {};

describe('composeStyle', () => {
  it('in hybrid draws the photo, the chart over the water at 0.7 and hides seamarks and land', () => {
    const s = style({view: 'hybrid', seamarks: true});
    expect(shown(s)).toEqual([
      'base-imagery',
      'chart-water-hatch',
      'survey-shade',
      'chart-depare',
      'chart-coalne',
      'chart-depcnt',
      'chart-achare',
      'chart-bridge',
      'chart-hazards',
      'chart-beacons',
      'chart-lights',
      'chart-buoys',
      'chart-soundg',
      'chart-buoys-label',
      'survey-edge',
      'place-label',
      'track-casing',
      'track',
      'route-preview-casing',
      'route-preview',
      'route-casing',
      'route',
      'rings',
    ]);
    expect(paint(s, 'chart-depare')['fill-opacity']).toBe(0.7);
    expect(paint(s, 'survey-shade')['raster-opacity']).toBe(0.7);
    expect(paint(s, 'chart-water-hatch')['fill-opacity']).toBe(0.5);
  });

  it('stacks every layer in its fixed order', () => {
    const ids = style({view: 'chart'}).layers.map((l) => l.id);
    const order = [
      'background',
      'water',
      'base-osm-raster',
      'base-imagery',
      'relief',
      'survey-shade-relief',
      'seamarks',
    ];
    expect(ids.slice(0, order.length)).toEqual(order);
    const later = [
      'chart-paper',
      'chart-water-hatch',
      'survey-shade',
      'noaa-raster',
      'chart-depare',
      'survey-edge',
      'ienc',
      'place-label',
      'track-casing',
    ];
    expect(later.map((id) => ids.indexOf(id))).toEqual([...later.map((id) => ids.indexOf(id))].sort((a, b) => a - b));
    expect(ids.at(-1)).toBe('rings');
  });

  it('falls back to the chart raster, raster street tiles and the default glyphs', () => {
    const s = style({view: 'chart'}, {chart: null, survey: null, street: null});
    expect(shown(s)).toEqual([
      'base-osm-raster',
      'chart-paper',
      'noaa-raster',
      'track-casing',
      'track',
      'route-preview-casing',
      'route-preview',
      'route-casing',
      'route',
      'rings',
    ]);
    expect(s.glyphs).toBe('http://t/ofm/fonts/{fontstack}/{range}.pbf');
    expect(paint(s, 'chart-paper')).toEqual({'background-color': '#dfe6ea', 'background-pattern': 'sw-chart-hatch'});
    expect(s.sources).not.toHaveProperty('survey-shade');
    expect((s.sources.chart as {tiles: string[]; maxzoom: number}).tiles).toEqual([
      'http://api/tiles/chart/{z}/{x}/{y}.mvt',
    ]);
    expect((s.sources.chart as {maxzoom: number}).maxzoom).toBe(14);
    const noaa = (s.sources['noaa-raster'] as {tiles: string[]}).tiles[0] as string;
    expect(noaa).toMatch(
      /^http:\/\/t\/noaa\/arcgis\/rest\/services\/MCS\/ENCOnline\/MapServer\/exts\/MaritimeChartService\/MapServer\/export\?bbox=\{bbox-epsg-3857\}&bboxSR=3857&imageSR=3857&size=256,256&format=png32&transparent=true&dpi=96&display_params=.+&f=image$/,
    );
    expect(JSON.parse(decodeURIComponent(noaa.split('display_params=')[1]?.split('&')[0] ?? ''))).toMatchObject({
      ECDISParameters: {version: '10.9.1'},
    });
  });

  it('uses the metadata: chart version and zooms, survey tiles within their bounds', () => {
    const s = style({view: 'chart'});
    expect(s.sources.chart).toMatchObject({
      tiles: ['http://api/tiles/chart/{z}/{x}/{y}.mvt?v=42'],
      minzoom: 5,
      maxzoom: 13,
    });
    expect(s.sources['survey-shade']).toMatchObject({
      tiles: ['http://api/tiles/bathy-shade/{z}/{x}/{y}.png?v=3'],
      tileSize: 512,
      minzoom: 6,
      maxzoom: 11,
      bounds: [-93, 41, -75, 49],
    });
    expect(s.glyphs).toBe(street.glyphs);
    expect(paint(s, 'chart-paper')).toEqual({'background-color': '#e6d9ae'});
  });

  it('draws seamarks only outside chart-like views, relief at its opacity and the inland overlay when on', () => {
    expect(shown(style({view: 'street'}))).toContain('seamarks');
    expect(shown(style({view: 'street', seamarks: false}))).not.toContain('seamarks');
    expect(shown(style({view: 'chart'}))).not.toContain('seamarks');
    const relief = style({view: 'relief', reliefOpacity: 55});
    expect(paint(relief, 'relief')['raster-opacity']).toBe(0.55);
    expect(shown(relief)).toEqual(
      expect.arrayContaining(['relief', 'survey-shade-relief', 'background', 'place-label']),
    );
    expect(shown(style({view: 'satellite', ienc: true}))).toEqual(expect.arrayContaining(['base-imagery', 'ienc']));
    expect(shown(style({view: 'satellite'}))).not.toContain('place-label');
  });

  it('draws marked stretches under the route, dashed ones dashed and one-point ones as dots', () => {
    const marks = markFeatures([
      {
        points: [
          {lat: 1, lon: 2},
          {lat: 1.1, lon: 2},
        ],
        color: '#ef4444',
        dashed: true,
      },
      {points: [{lat: 1.2, lon: 2}], color: '#ff2e9a'},
    ]);
    expect(marks.features.map((f) => [f.geometry.type, f.properties])).toEqual([
      ['LineString', {color: '#ef4444', dashed: true}],
      ['Point', {color: '#ff2e9a', dashed: false}],
    ]);
    const s = composeStyle({prefs: DEFAULT_MAP_PREFS, hosts, chart, survey, street, marks});
    const ids = s.layers.map((l) => l.id);
    const marked = ['route-marks-dark', 'route-marks-white', 'route-marks', 'route-marks-dashed', 'route-marks-dot'];
    expect(ids.slice(ids.indexOf('track') + 1, ids.indexOf('route-preview-casing'))).toEqual(marked);
    expect(paint(s, 'route-marks-dashed')['line-dasharray']).toEqual([2, 7]);
    expect(composeStyle({prefs: DEFAULT_MAP_PREFS, hosts, chart, survey, street}).sources).not.toHaveProperty(
      'route-marks',
    );
  });
});
