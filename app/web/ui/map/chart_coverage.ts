// What the water colour in view means: the chart coverage state read from the drawn map, the
// "here" line of the layers panel, the chip over the map and the attribution line.

import {isChartLike, type MapPrefs, type MapViewName} from './map_prefs';
import type {SurveyMeta} from './style_sources';

export type CoverageState = 'pending' | 'charted' | 'partial' | 'none' | 'failed' | 'zoomed-out' | 'raster';

export const VIEW_LABELS: Record<MapViewName, string> = {
  chart: 'Chart',
  hybrid: 'Hybrid',
  satellite: 'Satellite',
  street: 'Street',
  relief: 'Relief',
};

const VIEW_ATTRIBUTION: Record<MapViewName, string> = {
  chart: '© OpenStreetMap · NOAA',
  hybrid: 'USGS/USDA imagery · © OpenStreetMap · NOAA',
  satellite: 'USGS/USDA imagery',
  street: '© OpenStreetMap',
  relief: '© OpenStreetMap · NOAA NCEI',
};

export const SAMPLE_COLUMNS = 8;
export const SAMPLE_ROWS = 6;
/** More zoom-9 tiles than this in view and any covered tile at all counts. */
const TILE_SPAN_LIMIT = 4096;

/** The canvas points sampled for chart coverage: the centres of an 8 × 6 division. */
export function samplePoints(widthPx: number, heightPx: number): {x: number; y: number}[] {
  const points: {x: number; y: number}[] = [];
  for (let row = 0; row < SAMPLE_ROWS; row++) {
    for (let column = 0; column < SAMPLE_COLUMNS; column++) {
      points.push({x: ((column + 0.5) * widthPx) / SAMPLE_COLUMNS, y: ((row + 0.5) * heightPx) / SAMPLE_ROWS});
    }
  }
  return points;
}

export interface CoverageReading {
  view: MapViewName;
  /** The component's zoom. */
  zoom: number;
  hasVectorChart: boolean;
  /** How many of the sampled points have a drawn chart area under them. */
  chartedPoints: number;
  /** Whether the chart source reported an error since the last reading. */
  chartErrored: boolean;
}

export function coverageState({
  view,
  zoom,
  hasVectorChart,
  chartedPoints,
  chartErrored,
}: CoverageReading): CoverageState {
  if (!isChartLike(view)) return 'pending';
  if (zoom < 5) return 'zoomed-out';
  if (!hasVectorChart) return 'raster';
  const total = SAMPLE_COLUMNS * SAMPLE_ROWS;
  if (chartedPoints >= total) return 'charted';
  if (chartedPoints > 0) return 'partial';
  return chartErrored ? 'failed' : 'none';
}

function tileOf(lon: number, lat: number): {x: number; y: number} {
  const n = 2 ** 9;
  const clampedLat = Math.max(-85.05112878, Math.min(85.05112878, lat));
  const rad = (clampedLat * Math.PI) / 180;
  return {
    x: Math.min(n - 1, Math.max(0, Math.floor(((lon + 180) / 360) * n))),
    y: Math.min(n - 1, Math.max(0, Math.floor(((1 - Math.log(Math.tan(rad) + 1 / Math.cos(rad)) / Math.PI) / 2) * n))),
  };
}

/** Whether the view shows survey shading: metadata, zoom and a covered zoom-9 tile in the bounds. */
export function surveyInView(
  view: MapViewName,
  survey: SurveyMeta | null,
  zoom: number,
  bounds: {west: number; south: number; east: number; north: number},
): boolean {
  if (!survey || !(isChartLike(view) || view === 'relief')) return false;
  if (Math.round(zoom) < survey.minZoom) return false;
  const covered = new Set(survey.covered);
  if (covered.size === 0) return false;
  const a = tileOf(bounds.west, bounds.north);
  const b = tileOf(bounds.east, bounds.south);
  if ((b.x - a.x + 1) * (b.y - a.y + 1) > TILE_SPAN_LIMIT) return true;
  for (let x = a.x; x <= b.x; x++) {
    for (let y = a.y; y <= b.y; y++) if (covered.has(`9/${x}/${y}`)) return true;
  }
  return false;
}

const SURVEY = 'survey depth (NOAA/CHS, 1990s)';

function chartText(state: CoverageState, survey: boolean): string {
  switch (state) {
    case 'charted':
      return `Chart here: NOAA ENC · charted depths and aids${
        survey ? `. Shaded water past the dashed line is ${SURVEY}, not a chart.` : ''
      }`;
    case 'partial':
      return survey
        ? `Chart here: NOAA ENC where charted. Shaded water past the dashed line is ${SURVEY}, not a chart; hatched paper has no data at all, which is not the same as deep enough.`
        : 'Chart here: NOAA ENC where charted. Hatched paper has no nautical chart, which is not the same as deep enough.';
    case 'none':
      return survey
        ? `No nautical chart here. Shaded water is ${SURVEY}, not a chart; hatched paper has no data at all, not open water.`
        : 'No nautical chart here. Hatched paper means nothing is charted, not open water.';
    case 'failed':
      return 'Chart tiles did not load for this view.';
    case 'zoomed-out':
      return 'Zoom in to see the chart. This far out the map is a street map.';
    case 'raster':
      return 'Chart here: NOAA’s own chart render';
    default:
      return 'Checking chart coverage…';
  }
}

/** The layers panel's line on what this view shows here. */
export function hereLine(view: MapViewName, state: CoverageState, survey: boolean): string {
  switch (view) {
    case 'satellite':
      return 'Satellite: USGS/USDA imagery · US only · blurs past zoom 16';
    case 'street':
      return 'Street: OpenStreetMap · worldwide · no depths';
    case 'relief':
      return survey
        ? 'Relief: NOAA NCEI survey model, with Great Lakes survey depth (NOAA/CHS, 1990s) · not a chart'
        : 'Relief: NOAA NCEI survey model · not a chart';
    case 'chart':
      return chartText(state, survey);
    case 'hybrid': {
      const text = chartText(state, survey);
      const over = text.startsWith('Chart here: ')
        ? `the chart over the water: ${text.slice('Chart here: '.length)}`
        : text;
      return `Hybrid: satellite photo (USGS/USDA · US only · blurs past zoom 16) with ${over}`;
    }
  }
}

/** The chip over the map, or null for none. */
export function coverageChip(view: MapViewName, state: CoverageState, survey: boolean): string | null {
  const chartLike = isChartLike(view);
  if (survey && (chartLike || view === 'relief')) return 'Survey depth (NOAA/CHS, 1990s) — not a nautical chart';
  if (view === 'relief') return 'Survey relief, not a nautical chart';
  if (!chartLike) return null;
  if (state === 'none') return 'No nautical chart for this area';
  if (state === 'partial') return 'Hatched areas: no nautical chart';
  if (state === 'failed') return 'Chart did not load here';
  return null;
}

/** The attribution line under the map. */
export function attributionLine(prefs: MapPrefs, streetStyleInUse: boolean): string {
  const {view} = prefs;
  let base = VIEW_ATTRIBUTION[view];
  if (streetStyleInUse && view !== 'satellite') base = base.replace('© OpenStreetMap', '© OpenStreetMap · OpenFreeMap');
  const parts = [base];
  if (prefs.seamarks && !isChartLike(view)) parts.push('OpenSeaMap');
  if (prefs.ienc) parts.push('USACE IENC');
  return parts.join(' · ') + (isChartLike(view) || prefs.ienc ? ' — not for navigation' : '');
}
