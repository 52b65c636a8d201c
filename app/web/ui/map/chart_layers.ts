// The product's vector chart in the map's style: its layers bottom to top (depth areas, land,
// coastline, contours, anchorages, bridges, hazards, beacons, lights, buoys, soundings in feet and
// buoy names, each from its zoom), and the hatch that marks paper no chart covers.

import type {LayerSpecification} from 'maplibre-gl';

import type {MapPrefs} from './map_prefs';
import {visible} from './style_visibility';

export const HATCH_IMAGE = 'sw-chart-hatch';

const DEPTH_FILL = [
  'step',
  ['coalesce', ['get', 'DRVAL1'], 0],
  '#9fc9e4',
  2,
  '#b3d6ee',
  5,
  '#c4e0f4',
  9,
  '#d3e9f8',
] as const;

/** The vector chart's layers, bottom to top, for the view; hidden unless `on`. */
export function chartLayers(view: MapPrefs['view'], on: boolean): LayerSpecification[] {
  const hybrid = view === 'hybrid';
  const layout = visible(on);
  const from = (layer: string) => ({source: 'chart', 'source-layer': layer, layout});
  return [
    {
      id: 'chart-depare',
      type: 'fill',
      ...from('depare'),
      layout: {...layout, 'fill-sort-key': ['coalesce', ['get', 'band'], 4]},
      paint: {'fill-color': DEPTH_FILL as never, 'fill-opacity': hybrid ? 0.7 : 1},
    },
    {
      id: 'chart-lndare',
      type: 'fill',
      ...from('lndare'),
      layout: visible(on && !hybrid),
      paint: {'fill-color': '#e6d9ae'},
    },
    {id: 'chart-coalne', type: 'line', ...from('coalne'), paint: {'line-color': '#54718a', 'line-width': 1}},
    {
      id: 'chart-depcnt',
      type: 'line',
      ...from('depcnt'),
      minzoom: 9,
      paint: {'line-color': '#8aafc8', 'line-width': 0.8},
    },
    {
      id: 'chart-achare',
      type: 'line',
      ...from('achare'),
      minzoom: 10,
      paint: {'line-color': '#c65bb8', 'line-width': 1.2, 'line-dasharray': [3, 2]},
    },
    {
      id: 'chart-bridge',
      type: 'line',
      ...from('bridge'),
      minzoom: 10,
      paint: {'line-color': '#7a6a45', 'line-width': 2.5},
    },
    {
      id: 'chart-hazards',
      type: 'circle',
      ...from('hazards'),
      minzoom: 9,
      paint: {
        'circle-color': '#c23a3a',
        'circle-radius': 3.5,
        'circle-stroke-color': '#ffffff',
        'circle-stroke-width': 1,
      },
    },
    {
      id: 'chart-beacons',
      type: 'circle',
      ...from('beacons'),
      minzoom: 11,
      paint: {'circle-color': '#3a3f46', 'circle-radius': 2.5},
    },
    {
      id: 'chart-lights',
      type: 'circle',
      ...from('lights'),
      minzoom: 10,
      paint: {
        'circle-color': '#e6a817',
        'circle-radius': 3,
        'circle-stroke-color': '#fff8e0',
        'circle-stroke-width': 1,
      },
    },
    {
      id: 'chart-buoys',
      type: 'circle',
      ...from('buoys'),
      minzoom: 9,
      paint: {
        'circle-color': [
          'match',
          ['slice', ['to-string', ['coalesce', ['get', 'COLOUR'], '']], 0, 1],
          '3',
          '#d43a2f',
          '4',
          '#2f9e44',
          '6',
          '#e0b81f',
          '#c8cdd4',
        ],
        'circle-radius': ['interpolate', ['linear'], ['zoom'], 9 - 1, 2.5, 13 - 1, 4.5],
        'circle-stroke-color': '#20242a',
        'circle-stroke-width': 0.8,
      },
    },
    {
      id: 'chart-soundg',
      type: 'symbol',
      ...from('soundg'),
      minzoom: 11,
      layout: {
        ...layout,
        'text-field': ['to-string', ['round', ['*', ['get', 'DEPTH'], 3.28084]]],
        'text-font': ['Noto Sans Regular'],
        'text-size': 9.5,
        'symbol-sort-key': ['-', 0, ['coalesce', ['get', 'band'], 0]],
      },
      paint: {'text-color': '#48708f', 'text-halo-color': '#ffffff', 'text-halo-width': 1},
    },
    {
      id: 'chart-buoys-label',
      type: 'symbol',
      ...from('buoys'),
      minzoom: 14,
      layout: {
        ...layout,
        'text-field': ['coalesce', ['get', 'OBJNAM'], ''],
        'text-font': ['Noto Sans Regular'],
        'text-size': 10,
        'text-anchor': 'top',
        'text-offset': [0, 0.6],
      },
    },
  ].map((layer) => ({
    ...layer,
    // The library's zoom runs one level below the component's.
    ...('minzoom' in layer ? {minzoom: (layer.minzoom as number) - 1} : {}),
  })) as LayerSpecification[];
}

/** The hatch of uncharted paper: 24 × 24 px diagonal stripes 6 px wide, for a pixel ratio of 2. */
export function hatchPixels(): {width: number; height: number; data: Uint8Array} {
  const size = 24;
  const data = new Uint8Array(size * size * 4);
  const stripe = [0xbc, 0xc7, 0xce];
  const paper = [0xdf, 0xe6, 0xea];
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const colour = (x + y) % 12 < 6 ? stripe : paper;
      data.set([...colour, 255], (y * size + x) * 4);
    }
  }
  return {width: size, height: size, data};
}
