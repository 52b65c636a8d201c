// NOAA ENC Direct's map services: the layers the planner reads, the reading of their answers,
// and the depth samplers (one point at a time, or a batch along a polyline).

import {type ChartEnv, type ChartHttpAnswer, pageChartEnv} from './chart_env';
import {
  type BatchEntry,
  type BatchSampler,
  BoundedCache,
  type DepthArea,
  DepthSourceError,
  errorText,
  FORM_HEADERS,
  failedEntry,
  formBody,
  makeArea,
  Pacer,
  type PointSampler,
  pointInArea,
  positionKey,
  readRings,
  withTimeout,
} from './common';

export type EncService = 'harbour' | 'coastal';
export type DangerClass = 'UWTROC' | 'WRECKS' | 'OBSTRN';
export type GeometryKind = 'point' | 'area' | 'line';

export interface AreaLayer {
  id: number;
  service: EncService;
  serviceName: string;
  kind: 'depth' | 'land' | 'unsurveyed';
  fields: string;
}

export interface DangerLayer {
  id: number;
  service: EncService;
  serviceName: string;
  objectClass: DangerClass;
  geometryKind: GeometryKind;
  categoryField: string | null;
}

export const DEPTH_LAYER: AreaLayer = {
  id: 227,
  service: 'harbour',
  serviceName: 'Harbor.Depth_Area',
  kind: 'depth',
  fields: 'DRVAL1,DRVAL2',
};

/** In the order the water model asks them. */
export const AREA_LAYERS: readonly AreaLayer[] = [
  DEPTH_LAYER,
  {id: 233, service: 'harbour', serviceName: 'Harbor.Land_Area', kind: 'land', fields: 'OBJECTID'},
  {id: 230, service: 'harbour', serviceName: 'Harbor.Unsurveyed_Area', kind: 'unsurveyed', fields: 'OBJECTID'},
  {id: 171, service: 'coastal', serviceName: 'Coastal.Land_Area', kind: 'land', fields: 'OBJECTID'},
];

export const QUALITY_LAYER_ID = 223;

export const DANGER_LAYERS: readonly DangerLayer[] = [
  {
    id: 34,
    service: 'harbour',
    serviceName: 'Harbor.Underwater_Awash_Rock_point',
    objectClass: 'UWTROC',
    geometryKind: 'point',
    categoryField: null,
  },
  {
    id: 33,
    service: 'harbour',
    serviceName: 'Harbor.Obstruction_point',
    objectClass: 'OBSTRN',
    geometryKind: 'point',
    categoryField: 'CATOBS',
  },
  {
    id: 36,
    service: 'harbour',
    serviceName: 'Harbor.Wreck_point',
    objectClass: 'WRECKS',
    geometryKind: 'point',
    categoryField: 'CATWRK',
  },
  {
    id: 156,
    service: 'harbour',
    serviceName: 'Harbor.Obstruction_area',
    objectClass: 'OBSTRN',
    geometryKind: 'area',
    categoryField: 'CATOBS',
  },
  {
    id: 158,
    service: 'harbour',
    serviceName: 'Harbor.Wreck_area',
    objectClass: 'WRECKS',
    geometryKind: 'area',
    categoryField: 'CATWRK',
  },
  {
    id: 99,
    service: 'harbour',
    serviceName: 'Harbor.Obstruction_line',
    objectClass: 'OBSTRN',
    geometryKind: 'line',
    categoryField: 'CATOBS',
  },
];

export function dangerFields(layer: DangerLayer): string {
  const category = layer.categoryField === null ? [] : [layer.categoryField];
  return ['OBJECTID', 'VALSOU', ...category, 'EXPSOU', 'WATLEV', 'QUASOU', 'OBJNAM', 'SORDAT', 'DSNM'].join(',');
}

export function mapServiceUrl(host: string, service: EncService): string {
  return `${host}/arcgis/rest/services/encdirect/enc_${service}/MapServer`;
}

export function layerQueryUrl(host: string, layer: {id: number; service: EncService}): string {
  return `${mapServiceUrl(host, layer.service)}/${layer.id}/query`;
}

const round6 = (value: number) => Number(value.toFixed(6));

/** A polyline in the services' JSON, coordinates to 6 decimals. */
export function polylineJson(points: readonly {lat: number; lon: number}[]): string {
  return JSON.stringify({paths: [points.map((p) => [round6(p.lon), round6(p.lat)])], spatialReference: {wkid: 4326}});
}

export interface EncWording {
  transport: (error: string) => string;
  status: (status: number) => string;
  unparseable: (error: string) => string;
  nonObject: string;
  serviceError: (message: string) => string;
  noFeatures: string;
}

export const DEPTH_WORDING: EncWording = {
  transport: (e) => `ENC Direct request failed: ${e}`,
  status: (s) => `ENC Direct HTTP ${s}`,
  unparseable: (e) => `ENC Direct returned unparseable JSON: ${e}`,
  nonObject: 'ENC Direct returned a non-object body',
  serviceError: (m) => `ENC Direct error: ${m}`,
  noFeatures: 'ENC Direct response had no features array',
};

export const BATCH_WORDING: EncWording = {...DEPTH_WORDING, transport: (e) => `ENC Direct batch request failed: ${e}`};

export function layerWording(layerId: number, serviceName: string, transport: (error: string) => string): EncWording {
  return {
    transport,
    status: (s) => `ENC Direct HTTP ${s} on layer ${layerId}`,
    unparseable: (e) => `ENC Direct returned unparseable JSON on layer ${layerId}: ${e}`,
    nonObject: 'ENC Direct returned a non-object body',
    serviceError: (m) => `ENC Direct error on layer ${layerId} (${serviceName}): ${m}`,
    noFeatures: `ENC Direct layer ${layerId} response had no features array`,
  };
}

export interface EncFeature {
  attributes: Record<string, unknown>;
  geometry: Record<string, unknown> | null;
}

export interface EncAnswer {
  features: EncFeature[];
  exceededTransferLimit: boolean;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Sends one query and reads the answer; every failure is a `DepthSourceError` in the wording given. */
export async function encQuery(
  env: ChartEnv,
  url: string,
  request: {method: 'GET' | 'POST'; fields: Record<string, string | number | boolean>},
  timeoutMs: number,
  wording: EncWording,
): Promise<EncAnswer> {
  const body = formBody(request.fields);
  const sent =
    request.method === 'GET'
      ? env.http.text(`${url}?${body}`, {method: 'GET', timeoutMs})
      : env.http.text(url, {method: 'POST', headers: FORM_HEADERS, body, timeoutMs});
  let answer: ChartHttpAnswer;
  try {
    answer = await withTimeout(
      sent.catch((error: unknown) => {
        throw new DepthSourceError(wording.transport(errorText(error)));
      }),
      timeoutMs,
      env.clock,
    );
  } catch (error) {
    if (error instanceof DepthSourceError) throw error;
    throw new DepthSourceError(wording.transport(errorText(error)));
  }
  if (answer.status < 200 || answer.status > 299) {
    throw new DepthSourceError(wording.status(answer.status), answer.status);
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(answer.text) as unknown;
  } catch (error) {
    throw new DepthSourceError(wording.unparseable(errorText(error)), answer.status);
  }
  if (!isObject(parsed)) throw new DepthSourceError(wording.nonObject, answer.status);
  if (parsed.error !== undefined) {
    const error = isObject(parsed.error) ? parsed.error : {};
    const message = typeof error.message === 'string' && error.message !== '' ? error.message : 'unspecified';
    const code = typeof error.code === 'number' ? error.code : null;
    throw new DepthSourceError(wording.serviceError(message), answer.status, code);
  }
  if (!Array.isArray(parsed.features)) throw new DepthSourceError(wording.noFeatures, answer.status);
  const features: EncFeature[] = parsed.features.filter(isObject).map((feature) => ({
    attributes: isObject(feature.attributes) ? feature.attributes : {},
    geometry: isObject(feature.geometry) ? feature.geometry : null,
  }));
  return {features, exceededTransferLimit: parsed.exceededTransferLimit === true};
}

export const finiteNumber = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

export const ANTIMERIDIAN_MESSAGE =
  'ENC Direct returned a depth area spanning the antimeridian; refusing to attribute it locally';

/** The answer's polygons as depth areas; a polygon wider than 180° of longitude refuses the answer. */
export function readDepthAreas(answer: EncAnswer, band = 5): DepthArea[] {
  const areas: DepthArea[] = [];
  for (const feature of answer.features) {
    const rings = readRings(feature.geometry?.rings);
    if (rings.length === 0) continue;
    const area = makeArea(rings, finiteNumber(feature.attributes.DRVAL1), band);
    if (area.maxLon - area.minLon > 180) throw new DepthSourceError(ANTIMERIDIAN_MESSAGE);
    areas.push(area);
  }
  return areas;
}

const SAMPLER_INTERVAL_MS = 120;
const POINT_TIMEOUT_MS = 15000;
const BATCH_TIMEOUT_MS = 45000;
const BATCH_CHUNK = 1000;
const MAX_SPLIT_DEPTH = 4;
const CACHE_ENTRIES = 5000;

export const TRUNCATED_MESSAGE =
  'ENC Direct truncated the depth-area result (exceededTransferLimit) and it could not be split further';

export interface DepthSamplers {
  sampler: PointSampler;
  batchSampler: BatchSampler;
}

export function makeDepthSamplers(env: ChartEnv = pageChartEnv()): DepthSamplers {
  const cache = new BoundedCache<number | null>(CACHE_ENTRIES);
  const pacer = new Pacer(SAMPLER_INTERVAL_MS, env.clock);
  const url = layerQueryUrl(env.hosts.encDirect, DEPTH_LAYER);

  const sampler: PointSampler = async (lat, lon) => {
    if (!Number.isFinite(lat) || !Number.isFinite(lon))
      throw new DepthSourceError(`Non-finite position (${lat}, ${lon})`);
    const key = positionKey(lat, lon);
    if (cache.has(key)) return cache.get(key) ?? null;
    await pacer.wait();
    const answer = await encQuery(
      env,
      url,
      {
        method: 'GET',
        fields: {
          geometry: `${lon},${lat}`,
          geometryType: 'esriGeometryPoint',
          inSR: 4326,
          spatialRel: 'esriSpatialRelIntersects',
          outFields: 'DRVAL1,DRVAL2',
          returnGeometry: false,
          f: 'json',
        },
      },
      POINT_TIMEOUT_MS,
      DEPTH_WORDING,
    );
    let depth: number | null = null;
    for (const feature of answer.features) {
      const d = finiteNumber(feature.attributes.DRVAL1);
      if (d !== null && (depth === null || d < depth)) depth = d;
    }
    cache.set(key, depth);
    return depth;
  };

  async function askChunk(
    points: {key: string; lat: number; lon: number}[],
    depth: number,
    answers: Map<string, BatchEntry>,
  ): Promise<void> {
    await pacer.wait();
    let areas: DepthArea[];
    try {
      const answer = await encQuery(
        env,
        url,
        {
          method: 'POST',
          fields: {
            geometry: polylineJson(points),
            geometryType: 'esriGeometryPolyline',
            inSR: 4326,
            outSR: 4326,
            spatialRel: 'esriSpatialRelIntersects',
            outFields: 'DRVAL1,DRVAL2',
            returnGeometry: true,
            geometryPrecision: 6,
            f: 'json',
          },
        },
        BATCH_TIMEOUT_MS,
        BATCH_WORDING,
      );
      if (answer.exceededTransferLimit) {
        if (points.length > 1 && depth < MAX_SPLIT_DEPTH) {
          const half = Math.ceil(points.length / 2);
          await askChunk(points.slice(0, half), depth + 1, answers);
          await askChunk(points.slice(half), depth + 1, answers);
        } else {
          for (const p of points) answers.set(p.key, failedEntry(TRUNCATED_MESSAGE));
        }
        return;
      }
      areas = readDepthAreas(answer);
    } catch (error) {
      for (const p of points) answers.set(p.key, failedEntry(errorText(error)));
      return;
    }
    for (const p of points) {
      let found: number | null = null;
      for (const area of areas) {
        if (area.drval1 === null || !pointInArea(area, p.lon, p.lat)) continue;
        if (found === null || area.drval1 < found) found = area.drval1;
      }
      cache.set(p.key, found);
      answers.set(p.key, {depthM: found, failed: false, error: null});
    }
  }

  const batchSampler: BatchSampler = async (points) => {
    const answers = new Map<string, BatchEntry>();
    const wanted: {key: string; lat: number; lon: number}[] = [];
    const keys = points.map((p) => {
      if (!Number.isFinite(p.lat) || !Number.isFinite(p.lon)) return null;
      const key = positionKey(p.lat, p.lon);
      if (answers.has(key)) return key;
      if (cache.has(key)) {
        answers.set(key, {depthM: cache.get(key) ?? null, failed: false, error: null});
      } else {
        wanted.push({key, lat: p.lat, lon: p.lon});
        answers.set(key, failedEntry('not asked'));
      }
      return key;
    });
    for (let i = 0; i < wanted.length; i += BATCH_CHUNK) await askChunk(wanted.slice(i, i + BATCH_CHUNK), 0, answers);
    return points.map((p, i) => {
      const key = keys[i];
      if (key === null || key === undefined) return failedEntry(`Non-finite position (${p.lat}, ${p.lon})`);
      return {...answers.get(key)!};
    });
  };

  return {sampler, batchSampler};
}
