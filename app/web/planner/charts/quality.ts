// How well the water along a line was surveyed: the zones of confidence the chart records there.

import type {LatLon} from '../route/geo';
import {type ChartEnv, pageChartEnv} from './chart_env';
import {errorText, FORM_HEADERS, formBody, withTimeout} from './common';
import {layerQueryUrl, polylineJson, QUALITY_LAYER_ID} from './enc_direct';

export type ZocBand = 'A1' | 'A2' | 'B' | 'C' | 'D' | 'U';

export const ZOC_BANDS: readonly ZocBand[] = ['A1', 'A2', 'B', 'C', 'D', 'U'];

export interface ZoneOfConfidence {
  positionAccuracyM: number | null;
  /** The stated depth accuracy at a depth, or null when the zone states none. */
  depthAccuracyM: (depthM: number) => number | null;
  summary: string;
}

export const ZONES: Record<ZocBand, ZoneOfConfidence> = {
  A1: {
    positionAccuracyM: 5,
    depthAccuracyM: (d) => 0.5 + 0.01 * d,
    summary: 'Full area search; all significant seabed features detected and depths measured.',
  },
  A2: {
    positionAccuracyM: 20,
    depthAccuracyM: (d) => 1 + 0.02 * d,
    summary: 'Full area search; all significant seabed features detected.',
  },
  B: {
    positionAccuracyM: 50,
    depthAccuracyM: (d) => 1 + 0.02 * d,
    summary:
      'Full area search not achieved; uncharted features hazardous to surface navigation are not expected but may exist.',
  },
  C: {
    positionAccuracyM: 500,
    depthAccuracyM: (d) => 2 + 0.05 * d,
    summary: 'Full area search not achieved; depth anomalies may be expected.',
  },
  D: {
    positionAccuracyM: null,
    depthAccuracyM: () => null,
    summary: 'Full area search not achieved; large depth anomalies may be expected. Quality is worse than ZOC C.',
  },
  U: {
    positionAccuracyM: null,
    depthAccuracyM: () => null,
    summary: 'The quality of the bathymetric data has not been assessed.',
  },
};

export interface QualityResult {
  areas: {band: ZocBand; raw: number; surveyEnd: string | null}[];
  worstBand: ZocBand | null;
  coverage: 'complete' | 'partial' | 'no-coverage' | 'incomplete';
  complete: boolean;
  failures: {reason: string; status?: number}[];
}

export type QualityQuery = (points: readonly LatLon[]) => Promise<QualityResult>;

const failed = (reason: string, status?: number): QualityResult => ({
  areas: [],
  worstBand: null,
  coverage: 'incomplete',
  complete: false,
  failures: [status === undefined ? {reason} : {reason, status}],
});

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export function makeQualityQuery(options: {corridorM?: number; timeoutMs?: number; env?: ChartEnv} = {}): QualityQuery {
  const corridorM = options.corridorM ?? 250;
  const timeoutMs = options.timeoutMs ?? 45000;
  const env = options.env ?? pageChartEnv();
  return async (input) => {
    const points = input.filter((p) => Number.isFinite(p.lat) && Number.isFinite(p.lon));
    if (points.length === 0) return failed('no usable positions');
    let body: unknown;
    try {
      const answer = await withTimeout(
        env.http.text(layerQueryUrl(env.hosts.encDirect, {id: QUALITY_LAYER_ID, service: 'harbour'}), {
          method: 'POST',
          headers: FORM_HEADERS,
          timeoutMs,
          body: formBody({
            geometry: polylineJson(points),
            geometryType: 'esriGeometryPolyline',
            inSR: 4326,
            spatialRel: 'esriSpatialRelIntersects',
            distance: corridorM,
            units: 'esriSRUnit_Meter',
            outFields: 'CATZOC,SUREND',
            returnGeometry: false,
            f: 'json',
          }),
        }),
        timeoutMs,
        env.clock,
      );
      if (answer.status < 200 || answer.status > 299) return failed(`HTTP ${answer.status}`, answer.status);
      body = JSON.parse(answer.text) as unknown;
    } catch (error) {
      return failed(errorText(error) || 'the quality query failed');
    }
    if (!isObject(body)) return failed('the quality query failed');
    if (body.error !== undefined) {
      const message =
        isObject(body.error) && typeof body.error.message === 'string' && body.error.message !== ''
          ? body.error.message
          : 'ENC quality query failed';
      return failed(message);
    }
    const byBand = new Map<ZocBand, {band: ZocBand; raw: number; surveyEnd: string | null}>();
    for (const feature of Array.isArray(body.features) ? body.features : []) {
      const attributes = isObject(feature) && isObject(feature.attributes) ? feature.attributes : {};
      const raw = attributes.CATZOC;
      if (typeof raw !== 'number' || !Number.isInteger(raw) || raw < 1 || raw > 6) continue;
      const band = ZOC_BANDS[raw - 1]!;
      if (byBand.has(band)) continue;
      const end =
        typeof attributes.SUREND === 'string' && attributes.SUREND.trim() !== '' ? attributes.SUREND.trim() : null;
      byBand.set(band, {band, raw, surveyEnd: end});
    }
    const areas = ZOC_BANDS.filter((b) => byBand.has(b)).map((b) => byBand.get(b)!);
    const truncated = body.exceededTransferLimit === true;
    return {
      areas,
      worstBand: areas.at(-1)?.band ?? null,
      coverage: truncated ? 'partial' : areas.length === 0 ? 'no-coverage' : 'complete',
      complete: !truncated,
      failures: truncated ? [{reason: 'the service truncated the answer'}] : [],
    };
  };
}
