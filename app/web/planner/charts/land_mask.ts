// The prepared land mask: the water polygons of its covered regions, so that inside a region what
// is not water is land, and nothing is known inside a tile that did not load.

import {isRecord} from '../../base/json';
import type {Box} from '../route/geo';
import {type ChartEnv, pageChartEnv} from './chart_env';
import {type Bounds, inBounds, makeArea, pointInRings, type Ring, readRings} from './common';
import {fetchMeta, loadTiles, tileBounds, tileName} from './prepared_tiles';

export interface WaterPolygon extends Bounds {
  rings: Ring[];
}

export interface LandMask {
  regions: Bounds[];
  waters: WaterPolygon[];
  /** Tiles that did not load: nothing is known inside them. */
  unknownTiles: Bounds[];
}

export type MaskReading = 'water' | 'land' | 'unknown';

export function landMaskAt(mask: LandMask, lat: number, lon: number): MaskReading {
  if (!mask.regions.some((r) => inBounds(r, lon, lat))) return 'unknown';
  for (const water of mask.waters) if (inBounds(water, lon, lat) && pointInRings(water.rings, lon, lat)) return 'water';
  if (mask.unknownTiles.some((t) => inBounds(t, lon, lat))) return 'unknown';
  return 'land';
}

function readLandTile(value: unknown): WaterPolygon[] {
  const record = isRecord(value) ? value : {};
  const waters: WaterPolygon[] = [];
  for (const polygon of Array.isArray(record.water) ? record.water : []) {
    const rings = readRings(polygon);
    if (rings.length === 0) continue;
    const area = makeArea(rings, null, 0);
    waters.push({rings, minLon: area.minLon, minLat: area.minLat, maxLon: area.maxLon, maxLat: area.maxLat});
  }
  return waters;
}

export interface LandMaskLoad {
  mask: LandMask | null;
  failures: {message: string; bbox: Bounds}[];
  log: string[];
}

const MASK_TIMEOUT_MS = 45000;

export async function loadLandMask(box: Box, env: ChartEnv = pageChartEnv()): Promise<LandMaskLoad> {
  const log: string[] = [];
  const meta = await fetchMeta(env, 'land', MASK_TIMEOUT_MS);
  if (meta.kind === 'http') {
    log.push(`land mask: not available (HTTP ${meta.status}) — running without it, as before it existed`);
    return {mask: null, failures: [], log};
  }
  if (meta.kind === 'unreachable') {
    log.push(`land mask: meta unreachable (${meta.message}) — running without it`);
    return {mask: null, failures: [], log};
  }
  const loaded = await loadTiles(env, 'land', box, meta.meta, MASK_TIMEOUT_MS, readLandTile);
  if (loaded.regions.length === 0 || meta.meta.zoom === null) {
    log.push('land mask: this box is outside every declared coverage region');
    return {mask: null, failures: [], log};
  }
  const failures = loaded.failures.map((f) => {
    log.push(`land mask tile ${tileName(f.tile)}: FAILED — ${f.message}`);
    return {message: `land mask tile ${tileName(f.tile)}: ${f.message}`, bbox: tileBounds(f.tile)};
  });
  const waters = loaded.tiles.flatMap((t) => t.data);
  log.push(
    `land mask: ${loaded.tiles.length} tile(s), ${waters.length} water polygon(s) over ${loaded.regions.length} region(s)`,
  );
  return {mask: {regions: loaded.regions, waters, unknownTiles: failures.map((f) => f.bbox)}, failures, log};
}
