// The map's style as data: the sources of the public chart and map services and the product's
// prepared tiles, and the layers bottom to top with the visibility and opacity each view gives
// them. Pure, so the composed style can be checked without drawing it.

import type {ExpressionSpecification, LayerSpecification, SourceSpecification, StyleSpecification} from 'maplibre-gl';

import type {MapHosts} from '../../base/config';
import {isChartLike, type MapPrefs} from './map_prefs';

export const HATCH_IMAGE = 'sw-chart-hatch';

/** What the product's vector chart tiles say of themselves. */
export interface ChartMeta {
  maxZoom: number;
  version: number | null;
}

/** The survey shading's metadata. */
export interface SurveyMeta {
  minZoom: number;
  maxZoom: number;
  bounds: [number, number, number, number];
  covered: string[];
  version: number;
  label: string;
  edge: [number, number][][];
}

export interface StyleInput {
  prefs: MapPrefs;
  hosts: MapHosts & {osm: string; cloudApi: string};
  chart: ChartMeta | null;
  survey: SurveyMeta | null;
  /** The street style for the current theme, when it could be had. */
  street: StyleSpecification | null;
  /** What the line sources draw; empty when not given. */
  data?: Partial<Record<'track' | 'route-preview' | 'route' | 'rings', GeoJSON.FeatureCollection>>;
  /**
   * Stretches marked along a route (lines, or points for one-point marks), each feature with its
   * `color` and whether it is `dashed`; drawn under the route, and only when given.
   */
  marks?: GeoJSON.FeatureCollection;
}

const NOAA_DISPLAY_PARAMS = JSON.stringify({
  ECDISParameters: {
    version: '10.9.1',
    DynamicParameters: {
      Parameter: [
        {name: 'DisplayCategory', value: '1,2,4'},
        {name: 'HonorScamin', value: 1},
        {name: 'DisplayDepthUnits', value: 2},
        {name: 'AreaSymbolizationType', value: 2},
        {name: 'PointSymbolizationType', value: 2},
      ],
    },
  },
});

/** An ArcGIS export service asked for 256 px image tiles. */
export function exportTiles(url: string, extra: Record<string, string> = {}): string {
  let query = 'bbox={bbox-epsg-3857}&bboxSR=3857&imageSR=3857&size=256,256&format=png32&transparent=true&dpi=96';
  for (const [name, value] of Object.entries(extra)) query += `&${name}=${encodeURIComponent(value)}`;
  return `${url}?${query}&f=image`;
}

const raster = (tiles: string, maxzoom: number, tileSize = 256): SourceSpecification => ({
  type: 'raster',
  tiles: [tiles],
  tileSize,
  maxzoom,
});

const EMPTY: GeoJSON.FeatureCollection = {type: 'FeatureCollection', features: []};

const visible = (on: boolean) => ({visibility: on ? ('visible' as const) : ('none' as const)});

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

function chartLayers(view: MapPrefs['view'], on: boolean): LayerSpecification[] {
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

const isTextLayer = (layer: LayerSpecification) =>
  layer.type === 'symbol' &&
  typeof (layer.layout as Record<string, unknown> | undefined)?.['text-field'] !== 'undefined';

function withVisibility(layer: LayerSpecification, on: boolean): LayerSpecification {
  if (layer.type === 'background' || layer.type === 'raster' || 'source' in layer) {
    return {...layer, layout: {...(layer.layout ?? {}), ...visible(on)}} as LayerSpecification;
  }
  return layer;
}

function lineLayer(id: string, source: string, paint: Record<string, unknown>): LayerSpecification {
  return {id, type: 'line', source, layout: {'line-cap': 'round', 'line-join': 'round'}, paint} as LayerSpecification;
}

const IS_LINE: ExpressionSpecification = ['==', ['geometry-type'], 'LineString'];
const IS_DASHED: ExpressionSpecification = ['==', ['get', 'dashed'], true];

/** A thick line in the mark's colour over a white and a dark casing; a one-point mark as a dot. */
function markLayers(): LayerSpecification[] {
  const line = (id: string, filter: ExpressionSpecification, paint: Record<string, unknown>) =>
    ({...lineLayer(id, 'route-marks', paint), filter}) as LayerSpecification;
  return [
    line('route-marks-dark', IS_LINE, {'line-color': 'rgba(4,8,20,0.75)', 'line-width': 10}),
    line('route-marks-white', IS_LINE, {'line-color': '#ffffff', 'line-width': 8}),
    line('route-marks', ['all', IS_LINE, ['!', IS_DASHED]], {'line-color': ['get', 'color'], 'line-width': 5}),
    {
      id: 'route-marks-dashed',
      type: 'line',
      source: 'route-marks',
      filter: ['all', IS_LINE, IS_DASHED],
      layout: {'line-cap': 'butt', 'line-join': 'round'},
      paint: {'line-color': ['get', 'color'], 'line-width': 5, 'line-dasharray': [2, 7]},
    } as LayerSpecification,
    {
      id: 'route-marks-dot',
      type: 'circle',
      source: 'route-marks',
      filter: ['==', ['geometry-type'], 'Point'],
      paint: {
        'circle-radius': 5,
        'circle-color': ['get', 'color'],
        'circle-stroke-color': '#ffffff',
        'circle-stroke-width': 2,
      },
    } as LayerSpecification,
  ];
}

/** The whole style for a choice of view and what metadata and street style are at hand. */
export function composeStyle({prefs, hosts, chart, survey, street, data = {}, marks}: StyleInput): StyleSpecification {
  const {view} = prefs;
  const chartLike = isChartLike(view);
  const photo = view === 'satellite' || view === 'hybrid';
  const hasOmt = Boolean(street?.sources?.openmaptiles);
  const streetText = view === 'street' || view === 'chart' || view === 'relief' || view === 'hybrid';

  const sources: Record<string, SourceSpecification> = {
    ...(street?.sources ?? {}),
    'osm-raster': raster(`${hosts.osm}/{z}/{x}/{y}.png`, 19),
    'usgs-imagery': raster(`${hosts.usgsImagery}/arcgis/rest/services/USGSImageryOnly/MapServer/tile/{z}/{y}/{x}`, 16),
    seamarks: raster(`${hosts.seamarks}/seamark/{z}/{x}/{y}.png`, 18),
    ienc: raster(exportTiles(`${hosts.ienc}/arcgis/rest/services/IENC/USACE_IENC_Master_Service/MapServer/export`), 20),
    bathy: raster(
      exportTiles(
        `${hosts.bathy}/arcgis/rest/services/DEM_mosaics/DEM_global_mosaic_hillshade/ImageServer/exportImage`,
      ),
      16,
    ),
    'noaa-raster': raster(
      exportTiles(
        `${hosts.noaaCharts}/arcgis/rest/services/MCS/ENCOnline/MapServer/exts/MaritimeChartService/MapServer/export`,
        {display_params: NOAA_DISPLAY_PARAMS},
      ),
      20,
    ),
    chart: {
      type: 'vector',
      tiles: [`${hosts.cloudApi}/tiles/chart/{z}/{x}/{y}.mvt${chart?.version != null ? `?v=${chart.version}` : ''}`],
      minzoom: 5,
      maxzoom: chart?.maxZoom ?? 14,
    },
    track: {type: 'geojson', data: data.track ?? EMPTY},
    'route-preview': {type: 'geojson', data: data['route-preview'] ?? EMPTY},
    route: {type: 'geojson', data: data.route ?? EMPTY},
    rings: {type: 'geojson', data: data.rings ?? EMPTY},
  };
  if (marks) sources['route-marks'] = {type: 'geojson', data: marks};
  if (survey) {
    sources['survey-shade'] = {
      type: 'raster',
      tiles: [`${hosts.cloudApi}/tiles/bathy-shade/{z}/{x}/{y}.png?v=${survey.version}`],
      tileSize: 512,
      minzoom: survey.minZoom,
      maxzoom: survey.maxZoom,
      bounds: survey.bounds,
    };
    sources['survey-edge'] = {
      type: 'geojson',
      data: {
        type: 'FeatureCollection',
        features: survey.edge.map((line) => ({
          type: 'Feature',
          properties: {},
          geometry: {type: 'LineString', coordinates: line},
        })),
      },
    };
  }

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
  layers.push(
    lineLayer('track-casing', 'track', {'line-color': 'rgba(4,8,20,0.75)', 'line-width': 5}),
    lineLayer('track', 'track', {'line-color': ['get', 'color'], 'line-width': 2.5}),
    ...(marks ? markLayers() : []),
    lineLayer('route-preview-casing', 'route-preview', {
      'line-color': 'rgba(4,8,20,0.5)',
      'line-width': 5,
      'line-opacity': 0.5,
    }),
    lineLayer('route-preview', 'route-preview', {
      'line-color': '#f59e0b',
      'line-opacity': 0.5,
      'line-width': 2.5,
      'line-dasharray': [2.8, 2],
    }),
    lineLayer('route-casing', 'route', {'line-color': 'rgba(4,8,20,0.75)', 'line-width': 5}),
    lineLayer('route', 'route', {'line-color': '#f59e0b', 'line-width': 2.5, 'line-dasharray': [2.8, 2]}),
    lineLayer('rings', 'rings', {'line-color': ['get', 'color'], 'line-width': 2}),
  );

  return {
    version: 8,
    glyphs: street?.glyphs ?? `${hosts.openFreeMap}/fonts/{fontstack}/{range}.pbf`,
    ...(street?.sprite ? {sprite: street.sprite} : {}),
    sources,
    layers,
  };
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
