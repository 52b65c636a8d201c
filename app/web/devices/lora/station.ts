// The cloud's station calls for LoRa sensors ("/api/docks/…" with the member's ID token) and the
// sensor model catalog: every answer is the body with `ok`, a refusal adds its status and error,
// and a missing token or connection is an answer too, never a throw.

import {messageOf} from '../../base/errors';
import {isRecord, parseJson} from '../../base/json';
import {type CloudCallOptions, cloudCall} from '../../cloud/cloud_call';
import {LORA_TEXTS as T} from './texts';

export interface StationAnswer {
  ok: boolean;
  status?: number;
  error?: string;
  /** No answer came (no token, no connection). */
  noAnswer?: boolean;
  [member: string]: unknown;
}

export interface StationRequest {
  method?: 'GET' | 'POST';
  body?: unknown;
  qs?: Record<string, string>;
}

export async function stationCall(
  path: string,
  request: StationRequest = {},
  options: CloudCallOptions = {},
): Promise<StationAnswer> {
  const query = request.qs ? `?${new URLSearchParams(request.qs).toString()}` : '';
  const answer = await cloudCall(
    `/api/docks/${path}${query}`,
    {method: request.method ?? (request.body === undefined ? 'GET' : 'POST'), body: request.body, auth: 'member'},
    options,
  );
  if (answer.kind === 'signed-out') return {ok: false, noAnswer: true, error: T.signInFirst};
  if (answer.kind === 'no-answer') {
    return {ok: false, noAnswer: true, error: messageOf(answer.reason, T.networkError) || T.networkError};
  }
  const body = parseJson(answer.text);
  const fields = isRecord(body) ? body : {};
  if (answer.ok) return {...fields, ok: true};
  const error = typeof fields.error === 'string' && fields.error !== '' ? fields.error : T.failedStatus(answer.status);
  return {...fields, ok: false, status: answer.status, error};
}

/** The cloud does not have the LoRa service yet. */
export function isMissingService(answer: StationAnswer): boolean {
  if (answer.ok || answer.noAnswer) return false;
  const error = answer.error ?? '';
  if ((answer.status === 404 || answer.status === 400) && /\bunknown\b.*\broute\b/i.test(error)) return true;
  return answer.status === 400 && (error === 'missing or invalid vid' || error === 'missing or invalid marinaId');
}

export interface CatalogEntry {
  catalogId: string;
  vendor?: string;
  model?: string;
  role?: string;
  label?: string;
  lorawan?: string;
  roles: string[];
  switchable: boolean;
}

const text = (value: unknown) => (typeof value === 'string' && value !== '' ? value : undefined);

/** The catalog's entries that may be offered: never a tracker. */
export function catalogEntries(body: unknown): CatalogEntry[] {
  const list = isRecord(body) && Array.isArray(body.catalog) ? body.catalog : Array.isArray(body) ? body : [];
  return list.flatMap((raw): CatalogEntry[] => {
    if (!isRecord(raw) || typeof raw.catalogId !== 'string' || raw.catalogId === '') return [];
    const roles = Array.isArray(raw.roles) ? raw.roles.filter((r): r is string => typeof r === 'string') : [];
    if (raw.role === 'tracker' || roles.includes('tracker')) return [];
    const entry: CatalogEntry = {catalogId: raw.catalogId, roles, switchable: raw.switchable === true};
    for (const name of ['vendor', 'model', 'role', 'label', 'lorawan'] as const) {
      const value = text(raw[name]);
      if (value !== undefined) entry[name] = value;
    }
    return [entry];
  });
}

export type CatalogRead = {ok: true; entries: CatalogEntry[]} | {ok: false; noAnswer: boolean};

/** GET the public catalog (no token). */
export async function loadCatalog(options: CloudCallOptions = {}): Promise<CatalogRead> {
  const answer = await cloudCall('/api/station/v1/catalog', {method: 'GET', auth: 'none'}, options);
  if (answer.kind !== 'answer') return {ok: false, noAnswer: true};
  if (!answer.ok) return {ok: false, noAnswer: false};
  return {ok: true, entries: catalogEntries(parseJson(answer.text))};
}

/** "vendor model — label", else the catalog id. */
export function modelOptionLabel(entry: CatalogEntry): string {
  const name = [entry.vendor, entry.model].filter(Boolean).join(' ');
  if (name && entry.label) return `${name} — ${entry.label}`;
  return name || entry.label || entry.catalogId;
}
