// What the map's style is made from, and its sources: the public chart and map services (street
// tiles, imagery, seamarks, inland charts, relief, NOAA's chart render) asked for image tiles, the
// product's prepared chart and survey tiles at the versions their metadata name, and the caller's
// lines.

import type {SourceSpecification, StyleSpecification} from 'maplibre-gl';

import type {MapHosts} from '../../base/config';
import type {MapPrefs} from './map_prefs';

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

/** Every source a style of this input draws from, the street style's own first. */
export function styleSources({
  hosts,
  chart,
  survey,
  street,
  data = {},
  marks,
}: StyleInput): Record<string, SourceSpecification> {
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
  return sources;
}
