// The front end's road to the vessel's hub on the LAN: where the hub is, this member's key for it
// (fetched from the cloud once and kept, fetched afresh once after the hub refuses it), and the
// LAN-only calls that the live position views make. The relay door and the set-up calls join
// this module with the hub screens.

import {asRecord, asText} from '../base/json';
import {localStore, sessionStore} from '../base/storage';
import {type CloudCallOptions, sendToCloud} from '../cloud/cloud_write';
import {cloudSession} from '../cloud/session';
import {isNativeBuild} from '../platform/build_flags';
import {hubServedOrigin, isHubServed} from '../platform/hosts';
import {nativeFetch} from '../platform/lan_fetch';
import {readActiveVehicleId} from '../vessel/vessel_keys';

export const DEFAULT_HUB_PORT = 8722;
export const HUB_HOST_KEY = 'lt_hub_host';
export const HUB_PORT_KEY = 'lt_hub_port';
export const hubKeyKey = (vid: string) => `lt_hub_key_${vid}`;

export const NO_ACTIVE_VESSEL = 'No active vessel.';
export const SIGN_IN_FOR_KEY = 'Sign in to manage this vessel’s hub.';
export const keyFetchFailed = (status: number) => `Could not get this account’s hub key (HTTP ${status}).`;
export const NO_KEY_RETURNED = 'The server did not return a hub key.';

const DEFAULT_LAN_TIMEOUT_MS = 8000;

export function hubHost(): string {
  const stored = localStore.text(HUB_HOST_KEY)?.trim();
  return stored ? stored : '127.0.0.1';
}

export function setHubHost(host: string): void {
  const trimmed = host.trim();
  if (trimmed === '') localStore.remove(HUB_HOST_KEY);
  else localStore.setText(HUB_HOST_KEY, trimmed);
}

const validPort = (value: number) => Number.isFinite(value) && value > 0 && value < 65536;

export function hubPort(): number {
  const text = localStore.text(HUB_PORT_KEY);
  const port = text === null || text.trim() === '' ? Number.NaN : Math.floor(Number(text));
  return validPort(port) ? port : DEFAULT_HUB_PORT;
}

export function setHubPort(port: number): void {
  if (validPort(port)) localStore.setText(HUB_PORT_KEY, String(Math.floor(port)));
  else localStore.remove(HUB_PORT_KEY);
}

export function hubBaseUrl(): string {
  return (isHubServed() && hubServedOrigin()) || `http://${hubHost()}:${hubPort()}`;
}

/** Whether the LAN door can be used: a build that reaches the LAN, or a page the hub serves. */
export const hasLanReach = (): boolean => isNativeBuild || isHubServed();

export interface HubCallOptions extends CloudCallOptions {
  vid?: string;
  /** The call goes to a router's hub-lite agent instead of the hub. */
  hubLite?: {host: string; port?: number};
}

// A page the hub serves keeps the key for the tab only.
const keyStore = () => (isHubServed() ? sessionStore : localStore);

export function forgetHubKey(vid: string): void {
  keyStore().remove(hubKeyKey(vid));
}

/** This member's key for the vessel: the stored one unless `force`, else a fresh one from the cloud. */
export async function myHubKey(opts: HubCallOptions = {}, force = false): Promise<string> {
  const vid = opts.vid ?? readActiveVehicleId();
  if (!vid) throw new Error(NO_ACTIVE_VESSEL);
  if (!force) {
    const stored = keyStore().text(hubKeyKey(vid));
    if (stored) return stored;
  }
  const token = await (opts.getIdToken ?? (() => cloudSession().idToken()))();
  if (!token) throw new Error(SIGN_IN_FOR_KEY);
  const answer = await sendToCloud(`/api/hub/key?vid=${encodeURIComponent(vid)}`, {method: 'GET', token}, opts);
  if (answer.status < 200 || answer.status > 299) throw new Error(keyFetchFailed(answer.status));
  let body: unknown = null;
  try {
    body = JSON.parse(answer.text);
  } catch {
    body = null;
  }
  const key = asText(asRecord(body).key);
  if (!key) throw new Error(NO_KEY_RETURNED);
  keyStore().setText(hubKeyKey(vid), key);
  return key;
}

export type LanCallResult =
  | {kind: 'answer'; status: number; body: unknown}
  | {kind: 'unreachable'; detail: string}
  | {kind: 'no-lan'};

export interface LanCallRequest {
  method?: string;
  /** The agent's own path for the same call. */
  litePath?: string;
  timeoutMs?: number;
}

async function sendLan(
  url: string,
  headers: Record<string, string>,
  method: string,
  timeoutMs: number,
): Promise<{status: number; body: unknown}> {
  const response = await nativeFetch(url, {method, headers, timeoutMs});
  if (response.status === 204) return {status: 204, body: null};
  let body: unknown = null;
  try {
    body = JSON.parse(await response.text());
  } catch {
    body = null;
  }
  return {status: response.status, body};
}

/**
 * A LAN-only call with this member's key: to the hub (`x-ovik-key`) or to a router's agent
 * (`Authorization: Bearer`). A refused key is fetched afresh once and the call sent again.
 */
export async function hubLanCall(path: string, request: LanCallRequest, opts: HubCallOptions = {}) {
  if (!hasLanReach()) return {kind: 'no-lan'} satisfies LanCallResult;
  let key: string;
  try {
    key = await myHubKey(opts);
  } catch {
    return {kind: 'unreachable', detail: 'no hub key'} satisfies LanCallResult;
  }
  const lite = opts.hubLite;
  const url = lite
    ? `http://${lite.host}:${lite.port ?? DEFAULT_HUB_PORT}${request.litePath ?? path}`
    : `${hubBaseUrl()}${path}`;
  const headersFor = (memberKey: string): Record<string, string> =>
    lite ? {Authorization: `Bearer ${memberKey}`} : {'x-ovik-key': memberKey};
  const method = request.method ?? 'GET';
  const timeoutMs = request.timeoutMs ?? DEFAULT_LAN_TIMEOUT_MS;
  try {
    let answer = await sendLan(url, headersFor(key), method, timeoutMs);
    if (answer.status === 401) {
      let fresh: string | null = null;
      try {
        fresh = await myHubKey(opts, true);
      } catch {
        fresh = null;
      }
      if (fresh) answer = await sendLan(url, headersFor(fresh), method, timeoutMs);
    }
    return {kind: 'answer', status: answer.status, body: answer.body} satisfies LanCallResult;
  } catch (error) {
    return {
      kind: 'unreachable',
      detail: error instanceof Error ? error.message : String(error),
    } satisfies LanCallResult;
  }
}

export type GpsLiveAnswer =
  | {kind: 'data'; body: unknown}
  | {kind: 'empty'}
  | {kind: 'unsupported'}
  | {kind: 'refused'}
  | {kind: 'unreachable'};

/**
 * The hub's live position: held open up to `waitSecs` until a fix newer than `since`. The body of
 * a `data` answer is read by the position views' live-reply reader.
 */
export async function hubGpsLive(
  {since, waitSecs}: {since?: number; waitSecs?: number},
  opts: HubCallOptions = {},
): Promise<GpsLiveAnswer> {
  const query = new URLSearchParams();
  if (since) query.set('since', String(since));
  if (waitSecs !== undefined) query.set('wait', String(waitSecs));
  const path = `/api/hub/gps/live${query.size > 0 ? `?${query}` : ''}`;
  const result = await hubLanCall(path, {timeoutMs: ((waitSecs ?? 0) + 10) * 1000}, opts);
  if (result.kind !== 'answer') return {kind: 'unreachable'};
  if (result.status === 204) return {kind: 'empty'};
  if (result.status === 404) return {kind: 'unsupported'};
  if (result.status === 401 || result.status === 403) return {kind: 'refused'};
  if (result.status < 200 || result.status > 299) return {kind: 'unreachable'};
  return {kind: 'data', body: result.body};
}
