// The product's prepared tile sets under the cloud API base, one folder per kind (depth_tiles.ts,
// survey_tiles.ts, land_mask.ts, graph_tiles.ts): a meta file that declares the covered regions and
// the zoom, JSON tiles on the Web Mercator grid, and how a box's or a batch of points' tiles load.

import {isRecord} from '../../base/json';
import type {ChartEnv} from './chart_env';
import {type Bounds, DepthSourceError, errorText, inBounds, withTimeout} from './common';

export type TileKind = 'depth' | 'bathy' | 'land' | 'graph';

export interface TileMeta {
  regions: Bounds[];
  zoom: number | null;
  version: number | string;
  attribution: string | null;
  notForNavigation: string | null;
}

export interface TileRef {
  z: number;
  x: number;
  y: number;
}

export const tileName = (t: TileRef): string => `${t.z}/${t.x}/${t.y}`;

export function tileX(lon: number, zoom: number): number {
  const n = 2 ** zoom;
  return Math.min(n - 1, Math.max(0, Math.floor(((lon + 180) / 360) * n)));
}

export function tileY(lat: number, zoom: number): number {
  const n = 2 ** zoom;
  const phi = (lat * Math.PI) / 180;
  const y = Math.floor(((1 - Math.log(Math.tan(phi) + 1 / Math.cos(phi)) / Math.PI) / 2) * n);
  return Math.min(n - 1, Math.max(0, Number.isFinite(y) ? y : lat > 0 ? 0 : n - 1));
}

/** The tiles at a zoom that cover a box, north row first. */
export function tilesOverBox(box: Bounds, zoom: number): TileRef[] {
  const tiles: TileRef[] = [];
  const x0 = tileX(box.minLon, zoom),
    x1 = tileX(box.maxLon, zoom);
  const y0 = tileY(box.maxLat, zoom),
    y1 = tileY(box.minLat, zoom);
  for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) tiles.push({z: zoom, x, y});
  return tiles;
}

/** A finite number in a tile's JSON. */
export const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const optionalText = (value: unknown): string | null =>
  typeof value === 'string' && value.trim() !== '' ? value : null;

export function parseMeta(value: unknown): TileMeta {
  const record = isRecord(value) ? value : {};
  const regions: Bounds[] = [];
  for (const r of Array.isArray(record.regions) ? record.regions : []) {
    if (isRecord(r) && finite(r.minLon) && finite(r.maxLon) && finite(r.minLat) && finite(r.maxLat)) {
      regions.push({minLon: r.minLon, maxLon: r.maxLon, minLat: r.minLat, maxLat: r.maxLat});
    }
  }
  const zoom = record.zoom;
  const version = record.version;
  return {
    regions,
    zoom: typeof zoom === 'number' && Number.isInteger(zoom) && zoom >= 0 && zoom <= 24 ? zoom : null,
    version: typeof version === 'number' || typeof version === 'string' ? version : 0,
    attribution: optionalText(record.attribution),
    notForNavigation: optionalText(record.notForNavigation),
  };
}

export type MetaOutcome =
  | {kind: 'ok'; meta: TileMeta}
  | {kind: 'http'; status: number}
  | {kind: 'unreachable'; message: string};

/** Fetches a JSON document of the tile sets; a non-2xx answer is `DepthSourceError` "HTTP {status}". */
async function fetchJson(env: ChartEnv, url: string, timeoutMs: number): Promise<unknown> {
  const answer = await withTimeout(env.http.text(url, {method: 'GET', timeoutMs}), timeoutMs, env.clock);
  if (answer.status < 200 || answer.status > 299) throw new DepthSourceError(`HTTP ${answer.status}`, answer.status);
  try {
    return JSON.parse(answer.text) as unknown;
  } catch (error) {
    throw new DepthSourceError(`unreadable JSON: ${errorText(error)}`, answer.status);
  }
}

export async function fetchMeta(env: ChartEnv, kind: TileKind, timeoutMs: number): Promise<MetaOutcome> {
  try {
    return {
      kind: 'ok',
      meta: parseMeta(await fetchJson(env, `${env.hosts.cloudApiBase}/tiles/${kind}/meta.json`, timeoutMs)),
    };
  } catch (error) {
    if (error instanceof DepthSourceError && error.status !== null && (error.status < 200 || error.status > 299)) {
      return {kind: 'http', status: error.status};
    }
    return {kind: 'unreachable', message: errorText(error)};
  }
}

export function fetchTile(
  env: ChartEnv,
  kind: TileKind,
  tile: TileRef,
  meta: TileMeta,
  timeoutMs: number,
): Promise<unknown> {
  return fetchJson(env, `${env.hosts.cloudApiBase}/tiles/${kind}/${tileName(tile)}.json?v=${meta.version}`, timeoutMs);
}

const overlaps = (a: Bounds, b: Bounds) =>
  a.minLon <= b.maxLon && a.maxLon >= b.minLon && a.minLat <= b.maxLat && a.maxLat >= b.minLat;

const intersect = (a: Bounds, b: Bounds): Bounds => ({
  minLon: Math.max(a.minLon, b.minLon),
  maxLon: Math.min(a.maxLon, b.maxLon),
  minLat: Math.max(a.minLat, b.minLat),
  maxLat: Math.min(a.maxLat, b.maxLat),
});

/** The regions a box overlaps and the tiles of the box inside them, each once. */
export function tilesInRegions(box: Bounds, meta: TileMeta): {regions: Bounds[]; tiles: TileRef[]} {
  const regions = meta.regions.filter((r) => overlaps(r, box));
  const seen = new Set<string>();
  const tiles: TileRef[] = [];
  if (meta.zoom === null) return {regions, tiles};
  for (const region of regions) {
    for (const tile of tilesOverBox(intersect(region, box), meta.zoom)) {
      const name = tileName(tile);
      if (seen.has(name)) continue;
      seen.add(name);
      tiles.push(tile);
    }
  }
  return {regions, tiles};
}

export interface TileFailure {
  tile: TileRef;
  message: string;
}

/** Every tile of a box in its set, in order; failed tiles are listed, not thrown. */
export async function loadTiles<T>(
  env: ChartEnv,
  kind: TileKind,
  box: Bounds,
  meta: TileMeta,
  timeoutMs: number,
  read: (value: unknown, tile: TileRef) => T,
): Promise<{regions: Bounds[]; tiles: {tile: TileRef; data: T}[]; failures: TileFailure[]}> {
  const {regions, tiles} = tilesInRegions(box, meta);
  const loaded: {tile: TileRef; data: T}[] = [];
  const failures: TileFailure[] = [];
  for (const tile of tiles) {
    try {
      loaded.push({tile, data: read(await fetchTile(env, kind, tile, meta, timeoutMs), tile)});
    } catch (error) {
      failures.push({tile, message: errorText(error)});
    }
  }
  return {regions, tiles: loaded, failures};
}

/** Web Mercator bounds of a tile. */
export function tileBounds(t: TileRef): Bounds {
  const n = 2 ** t.z;
  const lat = (y: number) => (Math.atan(Math.sinh(Math.PI * (1 - (2 * y) / n))) * 180) / Math.PI;
  return {minLon: (t.x / n) * 360 - 180, maxLon: ((t.x + 1) / n) * 360 - 180, minLat: lat(t.y + 1), maxLat: lat(t.y)};
}

/** A batch's points grouped by the tile of the set that holds each; points outside the regions are left out. */
export function pointsByTile<P extends {lat: number; lon: number}>(
  points: readonly P[],
  meta: TileMeta & {zoom: number},
): {tile: TileRef; indices: number[]}[] {
  const byTile = new Map<string, {tile: TileRef; indices: number[]}>();
  points.forEach((p, i) => {
    if (!Number.isFinite(p.lat) || !Number.isFinite(p.lon)) return;
    if (!meta.regions.some((r) => inBounds(r, p.lon, p.lat))) return;
    const tile = {z: meta.zoom, x: tileX(p.lon, meta.zoom), y: tileY(p.lat, meta.zoom)};
    const group = byTile.get(tileName(tile)) ?? {tile, indices: []};
    group.indices.push(i);
    byTile.set(tileName(tile), group);
  });
  return [...byTile.values()];
}
