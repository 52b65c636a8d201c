// What the map needs from the network that it cannot fetch itself: the metadata of the product's
// prepared chart and survey tiles under the cloud API base, and the street styles of OpenFreeMap.
// Read fresh ("reload") so a new tile set shows at the next start; a failure gives null.

import {config} from '../base/config';
import {isRecord} from '../base/json';

export const DEFAULT_SURVEY_LABEL = 'Survey depth (NOAA/CHS, 1990s) — not a nautical chart';

export interface PreparedChartMeta {
  maxZoom: number;
  version: number | null;
}

export interface PreparedSurveyMeta {
  minZoom: number;
  maxZoom: number;
  bounds: [number, number, number, number];
  covered: string[];
  version: number;
  label: string;
  edge: [number, number][][];
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function readChartMeta(value: unknown): PreparedChartMeta | null {
  if (!isRecord(value) || !finite(value.maxZoom)) return null;
  return {maxZoom: value.maxZoom, version: finite(value.numTiles) ? value.numTiles : null};
}

const isPair = (value: unknown): value is [number, number] =>
  Array.isArray(value) && value.length === 2 && finite(value[0]) && finite(value[1]);

export function readSurveyMeta(value: unknown): PreparedSurveyMeta | null {
  if (!isRecord(value)) return null;
  const {minZoom, maxZoom, bounds, covered} = value;
  if (!finite(minZoom) || !finite(maxZoom) || minZoom > maxZoom) return null;
  if (!Array.isArray(covered) || !covered.every((name) => typeof name === 'string' && /^9\/\d+\/\d+$/.test(name))) {
    return null;
  }
  if (!Array.isArray(bounds) || bounds.length !== 4 || !bounds.every(finite)) return null;
  const edge = Array.isArray(value.edge)
    ? value.edge.filter((line): line is [number, number][] => Array.isArray(line) && line.every(isPair))
    : [];
  return {
    minZoom,
    maxZoom,
    bounds: bounds as [number, number, number, number],
    covered: covered as string[],
    version: finite(value.version) ? value.version : 0,
    label: typeof value.label === 'string' && value.label !== '' ? value.label : DEFAULT_SURVEY_LABEL,
    edge,
  };
}

async function freshJson(url: string, fetchFn: typeof fetch): Promise<unknown> {
  const response = await fetchFn(url, {cache: 'reload'});
  if (!response.ok) throw new Error(`${url} answered ${response.status}`);
  return (await response.json()) as unknown;
}

export interface MapMetadataOptions {
  fetchFn?: typeof fetch;
  apiBase?: string;
  openFreeMap?: string;
}

/** The map's providers of metadata and street styles, over the build's addresses by default. */
export function mapMetadata({
  fetchFn = (...args) => fetch(...args),
  apiBase = config.cloudApiBase,
  openFreeMap = config.mapHosts.openFreeMap,
}: MapMetadataOptions = {}) {
  const orNull = async <T>(read: () => Promise<T | null>) => {
    try {
      return await read();
    } catch {
      return null;
    }
  };
  return {
    chartMeta: () => orNull(async () => readChartMeta(await freshJson(`${apiBase}/tiles/chart/meta.json`, fetchFn))),
    surveyMeta: () =>
      orNull(async () => readSurveyMeta(await freshJson(`${apiBase}/tiles/bathy-shade/meta.json`, fetchFn))),
    streetStyle: (theme: 'light' | 'dark') =>
      orNull(async () => {
        const style = await freshJson(`${openFreeMap}/styles/${theme === 'dark' ? 'dark' : 'positron'}`, fetchFn);
        return isRecord(style) && style.version === 8 && Array.isArray(style.layers) && isRecord(style.sources)
          ? (style as never)
          : null;
      }),
  };
}
