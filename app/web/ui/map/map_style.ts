// The map's style as data: its sources (style_sources.ts) and its layers bottom to top with the
// visibility and opacity each view gives them: the street map or the photos, relief and survey
// shading, seamarks, the chart (chart_layers.ts), the inland charts, the street names, and the
// caller's drawings (overlay_layers.ts). Pure, so the composed style can be checked without drawing it.

import type {LayerSpecification, StyleSpecification} from 'maplibre-gl';

import {chartLayers, HATCH_IMAGE} from './chart_layers';
import {isChartLike} from './map_prefs';
import {drawnLayers} from './overlay_layers';
import {type StyleInput, styleSources} from './style_sources';
import {visible, withVisibility} from './style_visibility';

const isTextLayer = (layer: LayerSpecification) =>
  layer.type === 'symbol' &&
  typeof (layer.layout as Record<string, unknown> | undefined)?.['text-field'] !== 'undefined';

/** The whole style for a choice of view and what metadata and street style are at hand. */
export function composeStyle(input: StyleInput): StyleSpecification {
  const {prefs, hosts, chart, survey, street, marks} = input;
  const {view} = prefs;
  const chartLike = isChartLike(view);
  const photo = view === 'satellite' || view === 'hybrid';
  const hasOmt = Boolean(street?.sources?.openmaptiles);
  const streetText = view === 'street' || view === 'chart' || view === 'relief' || view === 'hybrid';

  const sources = styleSources(input);

  const streetLayers = street?.layers ?? [];
  const layers: LayerSpecification[] = [
    // 1, 2: the street map, drawn from its style when there is one, else from raster tiles.
    ...streetLayers.filter((layer) => !isTextLayer(layer)).map((layer) => withVisibility(layer, !photo)),
    {id: 'base-osm-raster', type: 'raster', source: 'osm-raster', layout: visible(!photo && !street)},
    {id: 'base-imagery', type: 'raster', source: 'usgs-imagery', layout: visible(photo)},
    {
      id: 'relief',
      type: 'raster',
      source: 'bathy',
      layout: visible(view === 'relief'),
      paint: {'raster-opacity': prefs.reliefOpacity / 100},
    },
  ];
  if (survey) {
    layers.push({
      id: 'survey-shade-relief',
      type: 'raster',
      source: 'survey-shade',
      layout: visible(view === 'relief'),
      paint: {'raster-opacity': prefs.reliefOpacity / 100},
    });
  }
  layers.push(
    {id: 'seamarks', type: 'raster', source: 'seamarks', layout: visible(prefs.seamarks && !chartLike)},
    {
      id: 'chart-paper',
      type: 'background',
      minzoom: 5 - 1,
      layout: visible(view === 'chart'),
      paint: hasOmt
        ? {'background-color': '#e6d9ae'}
        : {'background-color': '#dfe6ea', 'background-pattern': HATCH_IMAGE},
    },
  );
  if (hasOmt) {
    layers.push({
      id: 'chart-water-hatch',
      type: 'fill',
      source: 'openmaptiles',
      'source-layer': 'water',
      minzoom: 5 - 1,
      filter: ['!=', ['get', 'brunnel'], 'tunnel'],
      layout: visible(chartLike),
      paint: {'fill-pattern': HATCH_IMAGE, 'fill-opacity': view === 'hybrid' ? 0.5 : 1},
    });
  }
  if (survey) {
    layers.push({
      id: 'survey-shade',
      type: 'raster',
      source: 'survey-shade',
      layout: visible(chartLike),
      paint: {'raster-opacity': view === 'hybrid' ? 0.7 : 1},
    });
  }
  layers.push({
    id: 'noaa-raster',
    type: 'raster',
    source: 'noaa-raster',
    layout: visible(chartLike && !chart),
    paint: {'raster-opacity': view === 'hybrid' ? 0.7 : 1},
  });
  layers.push(...chartLayers(view, chartLike && chart !== null));
  if (survey && survey.edge.length > 0) {
    layers.push({
      id: 'survey-edge',
      type: 'line',
      source: 'survey-edge',
      layout: visible(chartLike),
      paint: {
        'line-color': '#6f8797',
        'line-dasharray': [4, 3],
        'line-width': ['interpolate', ['linear'], ['zoom'], 4 - 1, 0.8, 11 - 1, 1.6],
      },
    });
  }
  layers.push({id: 'ienc', type: 'raster', source: 'ienc', layout: visible(prefs.ienc)});
  layers.push(...streetLayers.filter(isTextLayer).map((layer) => withVisibility(layer, streetText)));
  layers.push(...drawnLayers(marks !== undefined));

  return {
    version: 8,
    glyphs: street?.glyphs ?? `${hosts.openFreeMap}/fonts/{fontstack}/{range}.pbf`,
    ...(street?.sprite ? {sprite: street.sprite} : {}),
    sources,
    layers,
  };
}
