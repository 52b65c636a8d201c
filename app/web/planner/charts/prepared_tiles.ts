// The product's prepared tiles under the cloud API base: depth areas with channel centerlines,
// survey bathymetry grids, a land mask and a routing graph. One folder per kind, a meta file that
// declares the covered regions and the zoom, and JSON tiles on the Web Mercator grid.

import type {Box} from '../route/geo';
import {type ChartEnv, pageChartEnv} from './chart_env';
import {
  type BatchEntry,
  type BatchSampler,
  type Bounds,
  type DepthArea,
  DepthSourceError,
  errorText,
  failedEntry,
  inBounds,
  makeArea,
  pointInArea,
  pointInRings,
  type Ring,
  readRings,
  withTimeout,
} from './common';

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

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const optionalText = (value: unknown): string | null =>
  typeof value === 'string' && value.trim() !== '' ? value : null;

export function parseMeta(value: unknown): TileMeta {
  const record = isObject(value) ? value : {};
  const regions: Bounds[] = [];
  for (const r of Array.isArray(record.regions) ? record.regions : []) {
    if (isObject(r) && finite(r.minLon) && finite(r.maxLon) && finite(r.minLat) && finite(r.maxLat)) {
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

// ---- Depth tiles ----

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
  const record = isObject(value) ? value : {};
  const areas: DepthArea[] = [];
  for (const a of Array.isArray(record.areas) ? record.areas : []) {
    if (!isObject(a) || !Array.isArray(a.rings)) continue;
    const first = a.rings[0];
    if (!Array.isArray(first) || first.length < 3) continue;
    const rings = readRings(a.rings);
    if (rings.length === 0) continue;
    areas.push(makeArea(rings, finite(a.d1) ? a.d1 : null, finite(a.b) ? a.b : 5));
  }
  const lanes: ChannelLane[] = [];
  for (const l of Array.isArray(record.lanes) ? record.lanes : []) {
    if (!isObject(l) || !Array.isArray(l.pts)) continue;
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
    const byTile = new Map<string, {tile: TileRef; indices: number[]}>();
    points.forEach((p, i) => {
      if (!Number.isFinite(p.lat) || !Number.isFinite(p.lon)) return;
      if (!regions.some((r) => inBounds(r, p.lon, p.lat))) return;
      const tile = {z: zoom, x: tileX(p.lon, zoom), y: tileY(p.lat, zoom)};
      const name = tileName(tile);
      const group = byTile.get(name) ?? {tile, indices: []};
      group.indices.push(i);
      byTile.set(name, group);
    });
    for (const {tile, indices} of byTile.values()) {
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

// ---- Survey bathymetry ----

export interface BathyGrid {
  bbox: [number, number, number, number];
  w: number;
  h: number;
  nodata: number;
  values: Int16Array;
}

/** A grid tile; throws when its cell count is not w × h. */
export function readBathyTile(value: unknown): BathyGrid | null {
  if (!isObject(value) || !Array.isArray(value.bbox) || value.bbox.length !== 4 || !value.bbox.every(finite))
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
  const zoom = meta.meta.zoom;
  const byTile = new Map<string, {tile: TileRef; points: {lat: number; lon: number}[]}>();
  for (const p of points) {
    if (!meta.meta.regions.some((r) => inBounds(r, p.lon, p.lat))) continue;
    const tile = {z: zoom, x: tileX(p.lon, zoom), y: tileY(p.lat, zoom)};
    const group = byTile.get(tileName(tile)) ?? {tile, points: []};
    group.points.push(p);
    byTile.set(tileName(tile), group);
  }
  const note: SurveyNote = {covered: 0, shallower: 0, minM: null};
  for (const {tile, points: inTile} of byTile.values()) {
    let grid: BathyGrid | null;
    try {
      grid = readBathyTile(await fetchTile(env, 'bathy', tile, meta.meta, BATHY_TIMEOUT_MS));
    } catch {
      continue;
    }
    if (grid === null) continue;
    for (const p of inTile) {
      const depth = bathyDepthAt(grid, p.lat, p.lon);
      if (depth === null) continue;
      note.covered++;
      note.minM = note.minM === null ? depth : Math.min(note.minM, depth);
      if (requiredDepthM !== null && depth <= requiredDepthM - 0.05) note.shallower++;
    }
  }
  return note;
}

// ---- Land mask ----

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
  const record = isObject(value) ? value : {};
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

// ---- Routing graph ----

export interface GraphEdge {
  a: string;
  b: string;
  m: number;
  d: number | null;
  survey: boolean;
  lane: string | null;
}

export interface RoutingGraph {
  meta: TileMeta;
  edges: GraphEdge[];
  complete: boolean;
  failures: string[];
  log: string[];
}

export const edgeKey = (a: string, b: string): string => (a < b ? `${a}|${b}` : `${b}|${a}`);

const GRAPH_TIMEOUT_MS = 45000;

/** The graph's edges over a box; null when there is no graph for it. */
export async function loadRoutingGraph(box: Box, env: ChartEnv = pageChartEnv()): Promise<RoutingGraph | null> {
  const meta = await fetchMeta(env, 'graph', GRAPH_TIMEOUT_MS);
  if (meta.kind !== 'ok' || meta.meta.zoom === null) return null;
  const seen = new Set<string>();
  const loaded = await loadTiles(env, 'graph', box, meta.meta, GRAPH_TIMEOUT_MS, (value) => {
    const edges: GraphEdge[] = [];
    for (const e of isObject(value) && Array.isArray(value.edges) ? value.edges : []) {
      if (!isObject(e) || typeof e.a !== 'string' || typeof e.b !== 'string' || !finite(e.m)) continue;
      const key = edgeKey(e.a, e.b);
      if (seen.has(key)) continue;
      seen.add(key);
      edges.push({
        a: e.a,
        b: e.b,
        m: e.m,
        d: finite(e.d) ? e.d : null,
        survey: e.s === 1,
        lane: typeof e.lane === 'string' && e.lane !== '' ? e.lane : null,
      });
    }
    return edges;
  });
  if (loaded.regions.length === 0) return null;
  const edges = loaded.tiles.flatMap((t) => t.data);
  const failures = loaded.failures.map((f) => `graph tile ${tileName(f.tile)}: ${f.message}`);
  const log = [
    `routing graph: ${loaded.tiles.length} tile(s), ${edges.length} edge(s) over ${loaded.regions.length} region(s)`,
  ];
  if (failures.length > 0) {
    log.push(
      `INCOMPLETE: ${failures.length} graph tile(s) went unfetched. Water missing from this graph is UNKNOWN, not absent — it must not be routed around as though it were land.`,
    );
  }
  return {meta: meta.meta, edges, complete: failures.length === 0, failures, log};
}
