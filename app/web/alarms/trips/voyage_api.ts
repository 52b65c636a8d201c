// The recorded voyages in the cloud: a summary record per voyage under the vessel and its fixes in
// numbered chunks. Every call needs a signed-in member, a vessel and a valid voyage id, and is
// skipped silently without them.

import {isRecord, type JsonRecord} from '../../base/json';
import {cloudRead} from '../../cloud/cloud_read';
import {type CloudCallOptions, cloudWrite} from '../../cloud/cloud_write';
import {cloudSession} from '../../cloud/session';
import type {Fix} from './motion';

const VOYAGE_ID = /^\d{13}_[a-z0-9]{6}$/;
const ID_ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';

export const isValidVoyageId = (id: unknown): id is string => typeof id === 'string' && VOYAGE_ID.test(id);

/** The start time, zero-padded to 13 digits, "_" and 6 random characters. */
export function newVoyageId(now: number, random: () => number = Math.random): string {
  let tail = '';
  for (let i = 0; i < 6; i++) tail += ID_ALPHABET[Math.floor(random() * ID_ALPHABET.length)];
  return `${String(Math.floor(now)).padStart(13, '0')}_${tail}`;
}

export interface VoyageSummary {
  id: string;
  name: string;
  startedAt: number;
  endedAt: number | null;
  fixCount: number;
  distanceM: number;
  maxSpeedMps: number;
  avgSpeedMps: number;
  startLat: number;
  startLon: number;
  endLat: number;
  endLon: number;
  chunkCount: number;
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function voyageSummaryOf(id: string, data: JsonRecord): VoyageSummary {
  return {
    id,
    name: typeof data.name === 'string' ? data.name : '',
    startedAt: num(data.startedAt),
    endedAt: typeof data.endedAt === 'number' && Number.isFinite(data.endedAt) ? data.endedAt : null,
    fixCount: num(data.fixCount),
    distanceM: num(data.distanceM),
    maxSpeedMps: num(data.maxSpeedMps),
    avgSpeedMps: num(data.avgSpeedMps),
    startLat: num(data.startLat),
    startLon: num(data.startLon),
    endLat: num(data.endLat),
    endLon: num(data.endLon),
    chunkCount: num(data.chunkCount),
  };
}

/** Fixes as the wire carries them: [ts, lat, lon, ts, lat, lon, ...]. */
export const flatFixes = (fixes: readonly Fix[]): number[] => fixes.flatMap(({ts, lat, lon}) => [ts, lat, lon]);

/** A flat list read back, skipping triples that are not a valid fix and a trailing incomplete one. */
export function readFlatFixes(value: unknown): Fix[] {
  if (!Array.isArray(value)) return [];
  const fixes: Fix[] = [];
  for (let i = 0; i + 2 < value.length; i += 3) {
    const [ts, lat, lon] = value.slice(i, i + 3) as unknown[];
    if (![ts, lat, lon].every((n) => typeof n === 'number' && Number.isFinite(n))) continue;
    if (Math.abs(lat as number) > 90 || Math.abs(lon as number) > 180) continue;
    fixes.push({ts: ts as number, lat: lat as number, lon: lon as number});
  }
  return fixes;
}

export type VoyageFields = Omit<VoyageSummary, 'id'>;

async function signedIn(options: CloudCallOptions): Promise<boolean> {
  if (options.getIdToken) return (await options.getIdToken()) !== null;
  return cloudSession().uid() !== null;
}

async function callable(vid: string, id: string, options: CloudCallOptions): Promise<boolean> {
  return vid !== '' && isValidVoyageId(id) && (await signedIn(options));
}

function summaryBody(vid: string, id: string, fields: VoyageFields): JsonRecord {
  const {name, ...rest} = fields;
  return {vid, id, ...(name === '' ? {} : {name}), ...rest};
}

export async function createVoyage(vid: string, id: string, fields: VoyageFields, options: CloudCallOptions = {}) {
  if (!(await callable(vid, id, options))) return;
  await cloudWrite('/api/voyages/create', summaryBody(vid, id, fields), {}, options);
}

export async function updateVoyage(vid: string, id: string, fields: VoyageFields, options: CloudCallOptions = {}) {
  if (!(await callable(vid, id, options))) return;
  await cloudWrite('/api/voyages/update', summaryBody(vid, id, fields), {}, options);
}

export async function putVoyageChunk(
  vid: string,
  voyageId: string,
  n: number,
  fixes: readonly Fix[],
  options: CloudCallOptions = {},
) {
  if (!(await callable(vid, voyageId, options))) return;
  await cloudWrite('/api/voyages/chunk', {vid, voyageId, n, fixes: flatFixes(fixes)}, {method: 'PUT'}, options);
}

export async function readVoyageFixes(vid: string, voyageId: string, options: CloudCallOptions = {}): Promise<Fix[]> {
  if (!(await callable(vid, voyageId, options))) return [];
  const query = `vid=${encodeURIComponent(vid)}&voyageId=${encodeURIComponent(voyageId)}`;
  const answer = await cloudWrite(`/api/voyages/fixes?${query}`, undefined, {method: 'GET'}, options);
  return readFlatFixes(isRecord(answer) ? answer.fixes : null);
}

export async function deleteVoyage(vid: string, id: string, options: CloudCallOptions = {}) {
  if (!(await callable(vid, id, options))) return;
  await cloudWrite('/api/voyages/delete', {vid, id}, {}, options);
}

/** The vessel's voyages with valid ids, newest first. */
export async function listVoyages(vid: string, options: CloudCallOptions = {}): Promise<VoyageSummary[]> {
  if (!vid || !(await signedIn(options))) return [];
  const snapshot = await cloudRead.getDocs({collection: `vehicles/${vid}/voyages`}, options);
  return snapshot.docs
    .filter((doc) => isValidVoyageId(doc.id))
    .map((doc) => voyageSummaryOf(doc.id, doc.data() ?? {}))
    .sort((a, b) => (a.id < b.id ? 1 : a.id > b.id ? -1 : 0));
}

export async function getVoyage(vid: string, id: string, options: CloudCallOptions = {}) {
  if (!(await callable(vid, id, options))) return null;
  const snapshot = await cloudRead.get(`vehicles/${vid}/voyages/${id}`, options);
  const data = snapshot.data();
  return data ? voyageSummaryOf(id, data) : null;
}
