// Charted dangers along a line (rocks, wrecks, obstructions), found in a corridor around it,
// ranked by how much they matter and capped, with counts over everything that was found.

import type {LatLon} from '../route/geo';
import {type ChartEnv, pageChartEnv} from './chart_env';
import {ChartHazardError, errorText, Pacer} from './common';
import {
  DANGER_LAYERS,
  type DangerClass,
  type DangerLayer,
  dangerFields,
  type EncAnswer,
  type EncFeature,
  encQuery,
  finiteNumber,
  type GeometryKind,
  layerQueryUrl,
  layerWording,
  polylineJson,
} from './enc_direct';

export interface ChartHazard {
  lat: number;
  lon: number;
  objectClass: DangerClass;
  geometryKind: GeometryKind;
  layerId: number;
  objectId: number | null;
  valsouM: number | null;
  category: string | null;
  watlev: number | null;
  expsou: number | null;
  quasou: string | null;
  objnam: string | null;
  sordat: string | null;
  dsnm: string | null;
  distanceM: number | null;
}

export interface HazardFailure {
  layerId: number;
  objectClass: DangerClass;
  geometryKind: GeometryKind;
  serviceName: string;
  pointCount: number;
  reason: 'request' | 'truncated';
  error: Error;
}

export interface HazardCounts {
  total: number;
  unknownDepth: number;
  shoalerThanArea: number;
  shoalerThanReference: number;
  byObjectClass: Record<DangerClass, number>;
}

export interface HazardQueryResult {
  hazards: ChartHazard[];
  complete: boolean;
  failures: HazardFailure[];
  counts: HazardCounts;
  dropped: HazardCounts;
  corridorM: number;
  referenceDepthM: number | null;
  log: string[];
}

export interface HazardQueryOptions {
  corridorM: number;
  maxHazards: number;
  referenceDepthM: number | null;
  layers: readonly DangerLayer[];
  maxPointsPerRequest: number;
  maxSplitDepth: number;
  minIntervalMs: number;
  timeoutMs: number;
  env: ChartEnv;
}

export type HazardQuery = (
  points: readonly LatLon[],
  call?: {referenceDepthM?: number | null},
) => Promise<HazardQueryResult>;

/** Every vertex of a feature's geometry as [lon, lat]: a point, or its paths and rings. */
export function featureVertices(geometry: Record<string, unknown> | null): [number, number][] {
  if (geometry === null) return [];
  const out: [number, number][] = [];
  const push = (x: unknown, y: unknown) => {
    if (typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y)) out.push([x, y]);
  };
  push(geometry.x, geometry.y);
  for (const member of [geometry.paths, geometry.rings]) {
    if (!Array.isArray(member)) continue;
    for (const part of member) {
      if (!Array.isArray(part)) continue;
      for (const point of part) if (Array.isArray(point)) push(point[0], point[1]);
    }
  }
  return out;
}

const M_PER_DEG = 111320;

/** Flat local metres from a point to a polyline, each segment clamped; a segment over 180° uses its nearer end. */
export function distanceToLine(lon: number, lat: number, line: readonly LatLon[]): number {
  if (line.length === 1) return pointDistance(lon, lat, line[0]!);
  let best = Infinity;
  for (let i = 1; i < line.length; i++) {
    const a = line[i - 1]!;
    const b = line[i]!;
    if (Math.abs(b.lon - a.lon) > 180) {
      best = Math.min(best, pointDistance(lon, lat, a), pointDistance(lon, lat, b));
      continue;
    }
    const kx = M_PER_DEG * Math.cos((a.lat * Math.PI) / 180);
    const bx = (b.lon - a.lon) * kx,
      by = (b.lat - a.lat) * M_PER_DEG;
    const px = (lon - a.lon) * kx,
      py = (lat - a.lat) * M_PER_DEG;
    const length2 = bx * bx + by * by;
    const t = length2 === 0 ? 0 : Math.max(0, Math.min(1, (px * bx + py * by) / length2));
    best = Math.min(best, Math.hypot(px - t * bx, py - t * by));
  }
  return best;
}

function pointDistance(lon: number, lat: number, p: LatLon): number {
  const kx = M_PER_DEG * Math.cos((p.lat * Math.PI) / 180);
  return Math.hypot((lon - p.lon) * kx, (lat - p.lat) * M_PER_DEG);
}

const text = (value: unknown): string | null => {
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  return trimmed === '' ? null : trimmed;
};

export function readHazard(feature: EncFeature, layer: DangerLayer, line: readonly LatLon[]): ChartHazard {
  const a = feature.attributes;
  const vertices = featureVertices(feature.geometry);
  let lat = line[0]?.lat ?? NaN,
    lon = line[0]?.lon ?? NaN;
  let distanceM: number | null = null;
  for (const [x, y] of vertices) {
    const d = distanceToLine(x, y, line);
    if (distanceM === null || d < distanceM) {
      distanceM = d;
      lon = x;
      lat = y;
    }
  }
  const category = layer.categoryField === null ? null : a[layer.categoryField];
  return {
    lat,
    lon,
    objectClass: layer.objectClass,
    geometryKind: layer.geometryKind,
    layerId: layer.id,
    objectId: finiteNumber(a.OBJECTID),
    valsouM: finiteNumber(a.VALSOU),
    category: category === null || category === undefined ? null : String(category),
    watlev: finiteNumber(a.WATLEV),
    expsou: finiteNumber(a.EXPSOU),
    quasou: text(a.QUASOU),
    objnam: text(a.OBJNAM),
    sordat: text(a.SORDAT),
    dsnm: text(a.DSNM),
    distanceM,
  };
}

export const hazardKey = (h: {layerId: number; objectId: number | null; lat: number; lon: number}): string =>
  h.objectId !== null ? `${h.layerId}:${h.objectId}` : `${h.layerId}:${h.lat},${h.lon}`;

function emptyCounts(): HazardCounts {
  return {
    total: 0,
    unknownDepth: 0,
    shoalerThanArea: 0,
    shoalerThanReference: 0,
    byObjectClass: {UWTROC: 0, WRECKS: 0, OBSTRN: 0},
  };
}

function countHazards(hazards: readonly ChartHazard[], reference: number | null): HazardCounts {
  const counts = emptyCounts();
  for (const h of hazards) {
    counts.total++;
    if (h.valsouM === null) counts.unknownDepth++;
    if (h.expsou === 2) counts.shoalerThanArea++;
    if (h.valsouM !== null && reference !== null && h.valsouM <= reference) counts.shoalerThanReference++;
    counts.byObjectClass[h.objectClass]++;
  }
  return counts;
}

function rank(h: ChartHazard, reference: number | null): number {
  if (h.valsouM === null) return 0;
  if (h.expsou === 2) return 1;
  if (reference !== null && h.valsouM <= reference) return 2;
  return 3;
}

export function rankHazards(hazards: readonly ChartHazard[], reference: number | null): ChartHazard[] {
  const far = (h: ChartHazard) => h.distanceM ?? Infinity;
  return hazards
    .slice()
    .sort(
      (x, y) =>
        rank(x, reference) - rank(y, reference) ||
        (x.valsouM ?? -Infinity) - (y.valsouM ?? -Infinity) ||
        (far(x) === far(y) ? 0 : far(x) < far(y) ? -1 : 1) ||
        x.layerId - y.layerId ||
        x.lat - y.lat ||
        x.lon - y.lon,
    );
}

const DEFAULTS: Omit<HazardQueryOptions, 'env'> = {
  corridorM: 250,
  maxHazards: 50,
  referenceDepthM: null,
  layers: DANGER_LAYERS,
  maxPointsPerRequest: 1000,
  maxSplitDepth: 4,
  minIntervalMs: 120,
  timeoutMs: 45000,
};

export function makeHazardQuery(options: Partial<HazardQueryOptions> = {}): HazardQuery {
  const o: HazardQueryOptions = {...DEFAULTS, env: options.env ?? pageChartEnv(), ...options} as HazardQueryOptions;
  const pacer = new Pacer(o.minIntervalMs, o.env.clock);

  return async (input, call = {}) => {
    const reference = call.referenceDepthM !== undefined ? call.referenceDepthM : o.referenceDepthM;
    const log: string[] = [];
    const points = input.filter((p) => Number.isFinite(p.lat) && Number.isFinite(p.lon));
    if (points.length < input.length) log.push(`${input.length - points.length} non-finite position(s) skipped`);
    if (points.length === 0) {
      log.push('no usable route positions; nothing queried');
      return {
        hazards: [],
        complete: false,
        counts: emptyCounts(),
        dropped: emptyCounts(),
        corridorM: o.corridorM,
        referenceDepthM: reference,
        log,
        failures: [
          {
            layerId: -1,
            objectClass: 'UWTROC',
            geometryKind: 'point',
            serviceName: '(no query issued)',
            pointCount: input.length,
            reason: 'request',
            error: new ChartHazardError('No usable route positions to query hazards for'),
          },
        ],
      };
    }
    const found = new Map<string, ChartHazard>();
    const failures: HazardFailure[] = [];

    const ask = async (layer: DangerLayer, chunk: readonly LatLon[], depth: number): Promise<number> => {
      await pacer.wait();
      const wording = layerWording(
        layer.id,
        layer.serviceName,
        (e) => `ENC Direct hazard request failed on layer ${layer.id}: ${e}`,
      );
      let answer: EncAnswer;
      try {
        answer = await encQuery(
          o.env,
          layerQueryUrl(o.env.hosts.encDirect, layer),
          {
            method: 'POST',
            fields: {
              geometry: polylineJson(chunk),
              geometryType: 'esriGeometryPolyline',
              inSR: 4326,
              outSR: 4326,
              spatialRel: 'esriSpatialRelIntersects',
              distance: o.corridorM,
              units: 'esriSRUnit_Meter',
              outFields: dangerFields(layer),
              returnGeometry: true,
              geometryPrecision: 6,
              f: 'json',
            },
          },
          o.timeoutMs,
          wording,
        );
      } catch (error) {
        const err = error instanceof Error ? error : new Error(errorText(error));
        failures.push({
          layerId: layer.id,
          objectClass: layer.objectClass,
          geometryKind: layer.geometryKind,
          serviceName: layer.serviceName,
          pointCount: chunk.length,
          reason: 'request',
          error: err,
        });
        log.push(`layer ${layer.id} ${layer.serviceName}: FAILED over ${chunk.length} point(s) — ${err.message}`);
        return 0;
      }
      let added = 0;
      for (const feature of answer.features) {
        const hazard = readHazard(feature, layer, chunk);
        const key = hazardKey(hazard);
        if (found.has(key)) continue;
        found.set(key, hazard);
        added++;
      }
      if (!answer.exceededTransferLimit) return added;
      if (chunk.length > 1 && depth < o.maxSplitDepth) {
        const half = Math.ceil(chunk.length / 2);
        added += await ask(layer, chunk.slice(0, half), depth + 1);
        added += await ask(layer, chunk.slice(half), depth + 1);
        return added;
      }
      failures.push({
        layerId: layer.id,
        objectClass: layer.objectClass,
        geometryKind: layer.geometryKind,
        serviceName: layer.serviceName,
        pointCount: chunk.length,
        reason: 'truncated',
        error: new ChartHazardError(
          `ENC Direct truncated layer ${layer.id} (exceededTransferLimit) and it could not be split further`,
        ),
      });
      log.push(
        `layer ${layer.id} ${layer.serviceName}: TRUNCATED over ${chunk.length} point(s); ${
          answer.features.length
        } kept, an unknown number missing`,
      );
      return added;
    };

    for (const layer of o.layers) {
      let added = 0;
      for (let i = 0; i < points.length; i += o.maxPointsPerRequest) {
        added += await ask(layer, points.slice(i, i + o.maxPointsPerRequest), 0);
      }
      if (added > 0) log.push(`layer ${layer.id} ${layer.serviceName}: ${added} hazard(s)`);
    }

    const all = [...found.values()];
    const ranked = rankHazards(all, reference);
    const kept = ranked.slice(0, o.maxHazards);
    const droppedList = ranked.slice(o.maxHazards);
    const counts = countHazards(all, reference);
    const dropped = countHazards(droppedList, reference);
    log.push(
      `corridor ${o.corridorM} m, ${points.length} route point(s), ${o.layers.length} layer(s): ${
        counts.total
      } charted danger(s) — ${counts.unknownDepth} with no charted depth, ${
        counts.shoalerThanArea
      } flagged shoaler than the surrounding depth area`,
    );
    if (dropped.total > 0) {
      log.push(
        `cap ${o.maxHazards}: dropped ${dropped.total} lower-ranked hazard(s) from the list — ${
          dropped.unknownDepth
        } with no charted depth, ${
          dropped.shoalerThanArea
        } flagged shoaler than the surrounding depth area. Counts above are over ALL findings, not the capped list.`,
      );
    }
    if (failures.length > 0) {
      log.push(
        `INCOMPLETE: ${failures.length} layer/chunk query(ies) went unanswered. The absence of a hazard in this result does NOT mean the chart records none.`,
      );
    }
    return {
      hazards: kept,
      complete: failures.length === 0,
      failures,
      counts,
      dropped,
      corridorM: o.corridorM,
      referenceDepthM: reference,
      log,
    };
  };
}
