// The prepared depth tiles: depth areas with their bands and the charted channel centerlines; the
// depth at a point (the highest band wins), a batch sampler with another to fall back on, and every
// tile over a box.

import {isRecord} from '../../base/json';
import type {Box} from '../route/geo';
import {type ChartEnv, pageChartEnv} from './chart_env';
import {
  type BatchEntry,
  type BatchSampler,
  type DepthArea,
  errorText,
  failedEntry,
  inBounds,
  makeArea,
  pointInArea,
  readRings,
} from './common';
import {fetchMeta, fetchTile, finite, loadTiles, pointsByTile, tileBounds, tileName} from './prepared_tiles';

export interface ChannelLane {
  id: string;
  band: number;
  name: string;
  points: [number, number][];
}

export interface DepthTile {
  areas: DepthArea[];
  lanes: ChannelLane[];
}

export function readDepthTile(value: unknown): DepthTile {
  const record = isRecord(value) ? value : {};
  const areas: DepthArea[] = [];
  for (const a of Array.isArray(record.areas) ? record.areas : []) {
    if (!isRecord(a) || !Array.isArray(a.rings)) continue;
    const first = a.rings[0];
    if (!Array.isArray(first) || first.length < 3) continue;
    const rings = readRings(a.rings);
    if (rings.length === 0) continue;
    areas.push(makeArea(rings, finite(a.d1) ? a.d1 : null, finite(a.b) ? a.b : 5));
  }
  const lanes: ChannelLane[] = [];
  for (const l of Array.isArray(record.lanes) ? record.lanes : []) {
    if (!isRecord(l) || !Array.isArray(l.pts)) continue;
    const points = l.pts
      .filter((p: unknown): p is [number, number] => Array.isArray(p) && finite(p[0]) && finite(p[1]))
      .map((p) => [p[0], p[1]] as [number, number]);
    if (points.length < 2) continue;
    lanes.push({
      id: String(l.id ?? ''),
      band: finite(l.b) ? l.b : 5,
      name: typeof l.nam === 'string' ? l.nam : '',
      points,
    });
  }
  return {areas, lanes};
}

/** The depth at a point: the highest band among the areas holding it wins, the smallest depth within a band. */
export function depthFromAreas(areas: readonly DepthArea[], lat: number, lon: number): number | null {
  let band = -Infinity;
  let depth: number | null = null;
  for (const area of areas) {
    if (area.drval1 === null || !pointInArea(area, lon, lat)) continue;
    if (area.band > band || (area.band === band && (depth === null || area.drval1 < depth))) {
      band = area.band;
      depth = area.drval1;
    }
  }
  return depth;
}

const DEPTH_META_TIMEOUT_MS = 20000;

export function makeDepthTileSampler(env: ChartEnv = pageChartEnv()): BatchSampler {
  return async (points) => {
    const entries: BatchEntry[] = points.map(() => failedEntry('depth tiles were not consulted'));
    const meta = await fetchMeta(env, 'depth', DEPTH_META_TIMEOUT_MS);
    if (meta.kind !== 'ok') {
      const message = meta.kind === 'http' ? `HTTP ${meta.status}` : meta.message;
      return entries.map(() => failedEntry(message));
    }
    const {regions, zoom} = meta.meta;
    if (regions.length === 0 || zoom === null) return entries;
    for (const {tile, indices} of pointsByTile(points, {...meta.meta, zoom})) {
      let data: DepthTile;
      try {
        data = readDepthTile(await fetchTile(env, 'depth', tile, meta.meta, DEPTH_META_TIMEOUT_MS));
      } catch (error) {
        const message = `depth tile ${tileName(tile)}: ${errorText(error)}`;
        for (const i of indices) entries[i] = failedEntry(message);
        continue;
      }
      for (const i of indices) {
        const p = points[i]!;
        entries[i] = {depthM: depthFromAreas(data.areas, p.lat, p.lon), failed: false, error: null};
      }
    }
    return entries;
  };
}

/** Asks the secondary sampler only for what the primary could not answer. */
export function withFallback(primary: BatchSampler, secondary: BatchSampler): BatchSampler {
  return async (points) => {
    let first: BatchEntry[] | null = null;
    try {
      const answer = await primary(points);
      if (Array.isArray(answer) && answer.length === points.length) first = answer;
    } catch {
      first = null;
    }
    const retry = first === null ? points.map((_, i) => i) : first.flatMap((e, i) => (e.failed ? [i] : []));
    const merged = first === null ? points.map(() => failedEntry('depth tiles were not consulted')) : first.slice();
    if (retry.length === 0) return merged;
    try {
      const second = await secondary(retry.map((i) => points[i]!));
      if (!Array.isArray(second) || second.length !== retry.length) return merged;
      retry.forEach((index, k) => {
        merged[index] = second[k]!;
      });
    } catch (error) {
      for (const index of retry) merged[index] = failedEntry(errorText(error));
    }
    return merged;
  };
}

export interface DepthTileSet {
  tileCount: number;
  depthAt(lat: number, lon: number): number | null;
}

/** Every depth tile over a box; null on any failure or when nothing overlaps. */
export async function loadDepthTilesForBox(box: Box, env: ChartEnv = pageChartEnv()): Promise<DepthTileSet | null> {
  const meta = await fetchMeta(env, 'depth', DEPTH_META_TIMEOUT_MS);
  if (meta.kind !== 'ok' || meta.meta.zoom === null) return null;
  const loaded = await loadTiles(env, 'depth', box, meta.meta, DEPTH_META_TIMEOUT_MS, readDepthTile);
  if (loaded.failures.length > 0 || loaded.tiles.length === 0) return null;
  const covered = loaded.tiles.map((t) => ({bounds: tileBounds(t.tile), areas: t.data.areas}));
  return {
    tileCount: loaded.tiles.length,
    depthAt(lat, lon) {
      const tile = covered.find((t) => inBounds(t.bounds, lon, lat));
      return tile ? depthFromAreas(tile.areas, lat, lon) : null;
    },
  };
}
