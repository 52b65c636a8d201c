// The front end's one road to the vessel's hub: where the hub is, the choice for each call between
// the LAN door (with this member's key, fetched afresh once after the hub refuses it) and the
// cloud's relay door, and the keyed endpoints. The key itself: member_key.ts; set-up and the
// search for hubs: hub_discovery.ts; valve commands: valve_commands.ts.

import {messageOf} from '../base/errors';
import {asList, asRecord, asText, type JsonRecord, parseJson} from '../base/json';
import {localStore} from '../base/storage';
import {type CloudCallOptions, cloudCall} from '../cloud/cloud_call';
import {isNativeBuild} from '../platform/build_flags';
import {hubServedOrigin, isHubServed} from '../platform/hosts';
import {lanFetch} from '../platform/lan_fetch';
import {agentKeyHeader} from '../routers/agent/agent_auth';
import {type HubDoorAnswer, HubHttpError, type HubRequest} from '../routers/hub_door';
import {readActiveVehicleId} from '../vessel/vessel_keys';
import {myHubKey, NO_ACTIVE_VESSEL, SIGN_IN_FOR_KEY} from './member_key';

export type {HubDoorAnswer, HubRequest} from '../routers/hub_door';
export {HubHttpError, hubErrorText} from '../routers/hub_door';

export const DEFAULT_HUB_PORT = 8722;
export const HUB_HOST_KEY = 'lt_hub_host';
export const HUB_PORT_KEY = 'lt_hub_port';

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

/** The hub runs on this computer. */
export const hubIsLocal = (): boolean => hubHost() === '127.0.0.1' || hubHost() === 'localhost';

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
  /** Always by the cloud's relay, never the LAN door. */
  viaRelay?: boolean;
}

// ---- The LAN door --------------------------------------------------------------------------

export interface LanAnswer {
  status: number;
  text: string;
}

/** One plain-HTTP request to a LAN address; rejects only when no answer came. */
export async function sendLan(
  url: string,
  headers: Record<string, string>,
  request: {method?: string; body?: unknown; timeoutMs?: number},
): Promise<LanAnswer> {
  const all = {...headers};
  let body: string | undefined;
  if (request.body !== undefined) {
    all['Content-Type'] = 'application/json';
    body = JSON.stringify(request.body);
  }
  const response = await lanFetch(url, {
    method: request.method ?? 'GET',
    headers: all,
    ...(body === undefined ? {} : {body}),
    timeoutMs: request.timeoutMs ?? DEFAULT_LAN_TIMEOUT_MS,
  });
  let text = '';
  try {
    text = await response.text();
  } catch {
    // An unreadable body counts as an empty one.
  }
  return {status: response.status, text};
}

export const bodyOf = (answer: LanAnswer): unknown => (answer.status === 204 ? null : (parseJson(answer.text) ?? null));
export const isOk = (status: number) => status >= 200 && status <= 299;

/**
 * Sends with the member's key and, after a 401, once more with a fresh one. Null when no key could
 * be had or no answer came (the transport failure's message in `failure`).
 */
async function keyedLan(
  url: string,
  header: (key: string) => Record<string, string>,
  request: {method?: string; body?: unknown; timeoutMs?: number},
  opts: HubCallOptions,
): Promise<{answer: LanAnswer} | {failure: string}> {
  let key: string;
  try {
    key = await myHubKey(opts);
  } catch {
    return {failure: 'no hub key'};
  }
  try {
    let answer = await sendLan(url, header(key), request);
    if (answer.status === 401) {
      const fresh = await myHubKey(opts, true).catch(() => null);
      if (fresh) answer = await sendLan(url, header(fresh), request);
    }
    return {answer};
  } catch (reason) {
    return {failure: messageOf(reason, 'no answer')};
  }
}

export const hubHeader = (key: string) => ({'x-ovik-key': key});

export type LanCallResult =
  | {kind: 'answer'; status: number; body: unknown}
  | {kind: 'unreachable'; detail: string}
  | {kind: 'no-lan'};

export interface LanCallRequest {
  method?: string;
  /** The agent's own path for the same call. */
  litePath?: string;
  timeoutMs?: number;
  body?: unknown;
}

/**
 * A LAN-only call with this member's key: to the hub (`x-ovik-key`) or to a router's agent
 * (`Authorization: Bearer`). A refused key is fetched afresh once and the call sent again.
 */
export async function hubLanCall(path: string, request: LanCallRequest, opts: HubCallOptions = {}) {
  if (!hasLanReach()) return {kind: 'no-lan'} satisfies LanCallResult;
  const lite = opts.hubLite;
  const url = lite
    ? `http://${lite.host}:${lite.port ?? DEFAULT_HUB_PORT}${request.litePath ?? path}`
    : `${hubBaseUrl()}${path}`;
  const header = (key: string): Record<string, string> => (lite ? agentKeyHeader(key) : hubHeader(key));
  const sent = await keyedLan(url, header, request, opts);
  if ('failure' in sent) return {kind: 'unreachable', detail: sent.failure} satisfies LanCallResult;
  return {kind: 'answer', status: sent.answer.status, body: bodyOf(sent.answer)} satisfies LanCallResult;
}

// ---- The door choice -----------------------------------------------------------------------

export interface HubCall extends HubRequest {
  /** Never by the relay: the call fails when the LAN does not answer. */
  lanOnly?: boolean;
  /** Ask the relay to hold a valve command for an offline hub. */
  hold?: boolean;
}

export const RELAY_MIN_TIMEOUT_MS = 20000;
export const notReachableHere = (path: string) => `the hub is not reachable on this network (${path.split('?')[0]})`;

/** The call by the relay door: the cloud passes it to the hub over the hub's own connection. */
export async function relayCall(call: HubCall, opts: HubCallOptions = {}): Promise<HubDoorAnswer> {
  const vid = opts.vid ?? readActiveVehicleId();
  if (!vid) throw new Error(NO_ACTIVE_VESSEL);
  const body: JsonRecord = {vid, method: call.method ?? 'GET', path: call.path};
  if (call.body !== undefined) body.body = call.body;
  if (call.hold) body.hold = 1;
  const answer = await cloudCall(
    '/api/hub/relay',
    {method: 'POST', body, auth: 'member'},
    {
      ...opts,
      timeoutMs: Math.max(RELAY_MIN_TIMEOUT_MS, call.timeoutMs ?? 0),
    },
  );
  if (answer.kind === 'signed-out') throw new Error(SIGN_IN_FOR_KEY);
  if (answer.kind === 'no-answer') throw answer.reason;
  return doorAnswer('relay', answer);
}

function doorAnswer(door: 'lan' | 'relay', answer: LanAnswer): HubDoorAnswer {
  if (answer.status === 204) return {door, status: 204, body: null};
  if (!isOk(answer.status)) throw new HubHttpError(answer.status, answer.text, door);
  return {door, status: answer.status, body: parseJson(answer.text) ?? null};
}

/**
 * One keyed call: by the LAN door when this build reaches the LAN (or the hub serves the page) and
 * a member key can be had, else (or when the LAN is silent) by the relay. A refusal rejects with a
 * HubHttpError; a 401 that the fresh key did not cure is not sent on to the relay.
 */
export async function hubCall(call: HubCall, opts: HubCallOptions = {}): Promise<HubDoorAnswer> {
  if (!opts.viaRelay && hasLanReach()) {
    const sent = await keyedLan(`${hubBaseUrl()}${call.path}`, hubHeader, call, opts);
    if ('answer' in sent) return doorAnswer('lan', sent.answer);
  }
  if (call.lanOnly) throw new Error(notReachableHere(call.path));
  return relayCall(call, opts);
}

export const bodyOfCall = async (call: HubCall, opts: HubCallOptions) => (await hubCall(call, opts)).body;
const listOf = (body: unknown, member: string): unknown[] => {
  const value = asRecord(body)[member];
  return Array.isArray(value) ? value : [];
};

// ---- Keyed endpoints -----------------------------------------------------------------------

export type HubStatus = JsonRecord;

export async function hubStatus(opts: HubCallOptions = {}): Promise<HubStatus> {
  return asRecord(await bodyOfCall({path: '/api/hub/status'}, opts));
}

export type HubProbe = {reachable: true; status: HubStatus} | {reachable: false; error: string; failure: unknown};

export async function probeHub(opts: HubCallOptions = {}): Promise<HubProbe> {
  try {
    return {reachable: true, status: await hubStatus(opts)};
  } catch (failure) {
    return {reachable: false, error: messageOf(failure, 'The hub is not answering.'), failure};
  }
}

export async function hubLogs(opts: HubCallOptions = {}): Promise<{path: string; lines: string}> {
  const body = asRecord(await bodyOfCall({path: '/api/hub/logs'}, opts));
  return {path: asText(body.path) ?? '', lines: asText(body.lines) ?? ''};
}

export const hubConfigure = (body: JsonRecord, opts: HubCallOptions = {}) =>
  bodyOfCall({method: 'POST', path: '/api/hub/config', body}, opts);
export const hubSetToken = (token: string, opts: HubCallOptions = {}) =>
  bodyOfCall({method: 'POST', path: '/api/hub/token', body: {token}}, opts);
export async function hubClear(opts: HubCallOptions = {}): Promise<void> {
  await hubCall({method: 'POST', path: '/api/hub/clear'}, opts);
}
export const hubSelfUpdate = (opts: HubCallOptions = {}) => bodyOfCall({method: 'POST', path: '/api/hub/update'}, opts);
export async function hubRefresh(opts: HubCallOptions = {}): Promise<void> {
  await hubCall({method: 'POST', path: '/api/hub/refresh', body: {}}, opts);
}
export const hubGpsConfigure = (body: JsonRecord, opts: HubCallOptions = {}) =>
  bodyOfCall({method: 'POST', path: '/api/hub/gps', body}, opts);

export const GPS_DISCOVER_SECS = 12;
export async function hubGpsDiscover(opts: HubCallOptions = {}): Promise<unknown[]> {
  const body = await bodyOfCall({method: 'POST', path: '/api/hub/gps/discover', body: {}, timeoutMs: 20000}, opts);
  return listOf(body, 'sources');
}

export const hubRouters = async (opts: HubCallOptions = {}) =>
  listOf(await bodyOfCall({path: '/api/hub/routers'}, opts), 'routers');
export const hubRouterAction = (body: JsonRecord, opts: HubCallOptions = {}) =>
  bodyOfCall({method: 'POST', path: '/api/hub/routers', body}, opts);

/** Hub capabilities named in its status. */
const hasCapability = (status: unknown, name: string) => asList(asRecord(status).capabilities).includes(name);
export const hubManagesRouters = (status: unknown) => hasCapability(status, 'routers');
export const hubDiscoversGps = (status: unknown) => hasCapability(status, 'gps_discover');

export const HEARTBEAT_CHOICES: readonly {secs: number; label: string}[] = [
  {secs: 15, label: 'Every 15 seconds'},
  {secs: 30, label: 'Every 30 seconds'},
  {secs: 60, label: 'Every minute'},
  {secs: 300, label: 'Every 5 minutes'},
  {secs: 600, label: 'Every 10 minutes'},
  {secs: 900, label: 'Every 15 minutes'},
];

// ---- The live position --------------------------------------------------------------------

export type GpsLiveAnswer =
  | {kind: 'data'; body: unknown}
  | {kind: 'empty'}
  | {kind: 'unsupported'}
  | {kind: 'refused'}
  | {kind: 'unreachable'};

/**
 * The hub's live position: held open up to `waitSecs` while `since` is the hub's current position
 * revision, until its next fix. The body of a `data` answer is read by the position views'
 * live-reply reader.
 */
export async function hubGpsLive(
  {since, waitSecs}: {since?: number; waitSecs?: number},
  opts: HubCallOptions = {},
): Promise<GpsLiveAnswer> {
  const query = new URLSearchParams();
  // A revision, 0 included: the hub's count of fixes begins at 0.
  if (since !== undefined) query.set('since', String(since));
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

/**
 * Tells the hub on the LAN to forget its vessel with one particular key (the unpairing of a vessel
 * that is gone, whose relay is gone with it); the answer, or why none came.
 */
export async function clearHubWithKey(
  key: string,
): Promise<{answered: true; status: number; body: unknown} | {answered: false; message: string}> {
  try {
    const answer = await sendLan(`${hubBaseUrl()}/api/hub/clear`, hubHeader(key), {method: 'POST'});
    return {answered: true, status: answer.status, body: bodyOf(answer)};
  } catch (reason) {
    return {answered: false, message: messageOf(reason, 'no answer')};
  }
}
