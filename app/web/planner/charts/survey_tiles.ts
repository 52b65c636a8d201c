// The prepared survey bathymetry: grids of soundings (tenths of a metre, little-endian, base64), the
// sounding at a position, and how many of a route's points it covers and finds too shallow.

import {isRecord} from '../../base/json';
import {type ChartEnv, pageChartEnv} from './chart_env';
import {DepthSourceError} from './common';
import {fetchMeta, fetchTile, finite, pointsByTile} from './prepared_tiles';

export interface BathyGrid {
  bbox: [number, number, number, number];
  w: number;
  h: number;
  nodata: number;
  values: Int16Array;
}

/** A grid tile; throws when its cell count is not w × h. */
export function readBathyTile(value: unknown): BathyGrid | null {
  if (!isRecord(value) || !Array.isArray(value.bbox) || value.bbox.length !== 4 || !value.bbox.every(finite))
    return null;
  const w = value.w,
    h = value.h;
  if (!finite(w) || !finite(h) || !Number.isInteger(w) || !Number.isInteger(h) || w <= 0 || h <= 0) return null;
  const [minLon, minLat, maxLon, maxLat] = value.bbox as [number, number, number, number];
  if (!(maxLon > minLon) || !(maxLat > minLat)) return null;
  const binary = atob(typeof value.d === 'string' ? value.d : '');
  const cells = Math.floor(binary.length / 2);
  if (cells !== w * h) throw new DepthSourceError(`grid is ${cells} cells, expected ${w * h}`);
  const values = new Int16Array(cells);
  for (let i = 0; i < cells; i++) {
    const raw = binary.charCodeAt(2 * i) | (binary.charCodeAt(2 * i + 1) << 8);
    values[i] = raw >= 0x8000 ? raw - 0x10000 : raw;
  }
  return {bbox: [minLon, minLat, maxLon, maxLat], w, h, nodata: finite(value.nodata) ? value.nodata : -32768, values};
}

/**
 * The sounding at a position in metres, or null: no-data, or outside the grid. The last column and
 * row take positions on the grid's east and south edges rather than reading past them.
 */
export function bathyDepthAt(grid: BathyGrid, lat: number, lon: number): number | null {
  const [minLon, minLat, maxLon, maxLat] = grid.bbox;
  if (lon < minLon || lon > maxLon || lat < minLat || lat > maxLat) return null;
  const col = Math.min(grid.w - 1, Math.floor(((lon - minLon) / (maxLon - minLon)) * grid.w));
  const row = Math.min(grid.h - 1, Math.floor(((maxLat - lat) / (maxLat - minLat)) * grid.h));
  const value = grid.values[row * grid.w + col]!;
  return value === grid.nodata ? null : value / 10;
}

export interface SurveyNote {
  covered: number;
  shallower: number;
  minM: number | null;
}

const BATHY_TIMEOUT_MS = 20000;

export async function surveyBathymetryAt(
  points: readonly {lat: number; lon: number}[],
  requiredDepthM: number | null,
  env: ChartEnv = pageChartEnv(),
): Promise<SurveyNote | null> {
  if (points.length === 0) return {covered: 0, shallower: 0, minM: null};
  const meta = await fetchMeta(env, 'bathy', BATHY_TIMEOUT_MS);
  if (meta.kind !== 'ok' || meta.meta.zoom === null || meta.meta.regions.length === 0) return null;
  const note: SurveyNote = {covered: 0, shallower: 0, minM: null};
  for (const {tile, indices} of pointsByTile(points, {...meta.meta, zoom: meta.meta.zoom})) {
    let grid: BathyGrid | null;
    try {
      grid = readBathyTile(await fetchTile(env, 'bathy', tile, meta.meta, BATHY_TIMEOUT_MS));
    } catch {
      continue;
    }
    if (grid === null) continue;
    for (const p of indices.map((i) => points[i]!)) {
      const depth = bathyDepthAt(grid, p.lat, p.lon);
      if (depth === null) continue;
      note.covered++;
      note.minM = note.minM === null ? depth : Math.min(note.minM, depth);
      if (requiredDepthM !== null && depth <= requiredDepthM - 0.05) note.shallower++;
    }
  }
  return note;
}
