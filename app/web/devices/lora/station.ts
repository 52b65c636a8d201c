// The cloud's station calls for LoRa sensors ("/api/docks/…" with the member's ID token) and the
// sensor model catalog: every answer is the body with `ok`, a refusal adds its status and error,
// and a missing token or connection is an answer too, never a throw.

import {messageOf} from '../../base/errors';
import {isRecord, parseJson} from '../../base/json';
import {type CloudCallOptions, sendToCloud} from '../../cloud/cloud_write';
import {cloudSession} from '../../cloud/session';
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
  const token = await (options.getIdToken ?? (() => cloudSession().idToken()))().catch(() => null);
  if (!token) return {ok: false, noAnswer: true, error: T.signInFirst};
  const query = request.qs ? `?${new URLSearchParams(request.qs).toString()}` : '';
  try {
    const answer = await sendToCloud(
      `/api/docks/${path}${query}`,
      {method: request.method ?? (request.body === undefined ? 'GET' : 'POST'), body: request.body, token},
      options,
    );
    const body = parseJson(answer.text);
    const fields = isRecord(body) ? body : {};
    if (answer.status >= 200 && answer.status < 300) return {...fields, ok: true};
    const error =
      typeof fields.error === 'string' && fields.error !== '' ? fields.error : T.failedStatus(answer.status);
    return {...fields, ok: false, status: answer.status, error};
  } catch (reason) {
    return {ok: false, noAnswer: true, error: messageOf(reason, T.networkError) || T.networkError};
  }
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
  try {
    const answer = await sendToCloud('/api/station/v1/catalog', {method: 'GET', token: null}, options);
    if (answer.status < 200 || answer.status > 299) return {ok: false, noAnswer: false};
    return {ok: true, entries: catalogEntries(parseJson(answer.text))};
  } catch {
    return {ok: false, noAnswer: true};
  }
}

/** "vendor model — label", else the catalog id. */
export function modelOptionLabel(entry: CatalogEntry): string {
  const name = [entry.vendor, entry.model].filter(Boolean).join(' ');
  if (name && entry.label) return `${name} — ${entry.label}`;
  return name || entry.label || entry.catalogId;
}
