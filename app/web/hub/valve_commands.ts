// Valve commands through the hub, and the relay's held commands: a command the cloud holds for a hub
// it cannot reach, read, listed and cancelled until it is delivered or expires.

import {asFiniteNumber, asList, asRecord, asText, isRecord, type JsonRecord, parseJson} from '../base/json';
import {type CloudCallOptions, cloudCall} from '../cloud/cloud_call';
import {bodyOfCall, type HubCallOptions, hubCall, isOk} from './hub_client';

export const HELD_STATES = ['held', 'sending', 'delivered', 'expired', 'cancelled', 'superseded', 'failed'] as const;
export type HeldState = (typeof HELD_STATES)[number];

export interface HeldValveCommand {
  id: string;
  devId: string;
  action: 'open' | 'close';
  heldAt: number;
  until?: number;
  state?: HeldState;
  at?: number;
  status?: number;
  body?: string;
  notSent?: true;
  supersededBy?: string;
}

export const isHeldPending = (held: HeldValveCommand) => held.state === 'held' || held.state === 'sending';

const isAction = (value: unknown): value is 'open' | 'close' => value === 'open' || value === 'close';

/** A view of a held command as the cloud shows it; null when it breaks any of its rules. */
export function readHeldView(value: unknown): HeldValveCommand | null {
  if (!isRecord(value)) return null;
  const id = asText(value.id);
  const devId = asText(value.devId);
  const state = value.state;
  const until = asFiniteNumber(value.until);
  if (!id || !devId || !isAction(value.action)) return null;
  if (!HELD_STATES.includes(state as HeldState) || until === null) return null;
  if (value.heldAt !== undefined && asFiniteNumber(value.heldAt) === null) return null;
  const view: HeldValveCommand = {
    id,
    devId,
    action: value.action,
    state: state as HeldState,
    until,
    heldAt: asFiniteNumber(value.heldAt) ?? 0,
  };
  if (value.at !== undefined) {
    const at = asFiniteNumber(value.at);
    if (at === null) return null;
    view.at = at;
  }
  if (value.status !== undefined) {
    const status = asFiniteNumber(value.status);
    if (status === null) return null;
    view.status = status;
  }
  if (value.body !== undefined) {
    if (typeof value.body !== 'string') return null;
    view.body = value.body;
  }
  if (value.notSent !== undefined) {
    if (value.notSent !== true) return null;
    view.notSent = true;
  }
  if (value.supersededBy !== undefined) {
    if (typeof value.supersededBy !== 'string') return null;
    view.supersededBy = value.supersededBy;
  }
  return view;
}

export interface ValveCommandBody extends JsonRecord {
  devId: string;
  action: 'open' | 'close';
}

/** A valve command goes to the hub, never to a router's agent, which drives no valves. */
export type HubValveOptions = Omit<HubCallOptions, 'hubLite'>;

/**
 * A valve command. With `hold`, a hub the cloud cannot reach gets the command held for it: the
 * relay's 202 is read as the held command, and only when it is the command that was sent. A
 * refusal rejects with the hub's HubHttpError.
 */
export async function hubValveCommand(
  body: ValveCommandBody,
  opts: HubValveOptions = {},
  {hold = false, now = Date.now}: {hold?: boolean; now?: () => number} = {},
): Promise<HeldValveCommand | null> {
  const answer = await hubCall({method: 'POST', path: '/api/hub/linktap/valve', body, hold}, opts);
  if (!hold || answer.door !== 'relay' || answer.status !== 202) return null;
  const held = asRecord(answer.body);
  const id = asText(held.id);
  const until = asFiniteNumber(held.until);
  if (held.held !== true || !id || until === null) return null;
  if (held.devId !== body.devId || held.action !== body.action) return null;
  return {id, devId: body.devId, action: body.action, until, heldAt: asFiniteNumber(held.heldAt) ?? now()};
}

/** The valves' live state from the hub on the LAN, held open up to `waitSecs` for a change. */
export async function hubValveState({since, waitSecs}: {since?: number; waitSecs?: number}, opts: HubCallOptions = {}) {
  const query = new URLSearchParams();
  if (since !== undefined) query.set('since', String(since));
  if (waitSecs !== undefined) query.set('wait', String(waitSecs));
  const path = `/api/hub/linktap/state${query.size > 0 ? `?${query}` : ''}`;
  const timeoutMs = waitSecs === undefined ? undefined : (waitSecs + 15) * 1000;
  return bodyOfCall({path, lanOnly: true, ...(timeoutMs === undefined ? {} : {timeoutMs})}, opts);
}

export type HeldRead = {kind: 'view'; view: HeldValveCommand} | {kind: 'unknown'} | {kind: 'error'};

async function heldCall(path: string, method: string, body: unknown, timeoutMs: number, opts: CloudCallOptions) {
  const answer = await cloudCall(path, {method, body, auth: 'member'}, {...opts, timeoutMs});
  return answer.kind === 'answer' ? {status: answer.status, body: parseJson(answer.text)} : null;
}

export async function readHeldValveCommand(
  vid: string,
  id: string,
  waitSecs: number,
  opts: CloudCallOptions = {},
): Promise<HeldRead> {
  const wait = Math.min(25, Math.max(0, Math.floor(Number.isFinite(waitSecs) ? waitSecs : 0)));
  const query = new URLSearchParams({vid, id});
  if (wait > 0) query.set('wait', String(wait));
  const answer = await heldCall(`/api/hub/held?${query}`, 'GET', undefined, (wait + 15) * 1000, opts);
  if (answer === null) return {kind: 'error'};
  if (answer.status === 404 && asRecord(answer.body).state === 'unknown') return {kind: 'unknown'};
  if (!isOk(answer.status)) return {kind: 'error'};
  const view = readHeldView(answer.body);
  return view ? {kind: 'view', view} : {kind: 'error'};
}

export async function listHeldValveCommands(vid: string, opts: CloudCallOptions = {}): Promise<HeldValveCommand[]> {
  const answer = await heldCall(`/api/hub/held?vid=${encodeURIComponent(vid)}`, 'GET', undefined, 15000, opts);
  if (answer === null || !isOk(answer.status)) return [];
  return asList(asRecord(answer.body).holds).flatMap((entry) => readHeldView(entry) ?? []);
}

export type HeldCancel =
  | {kind: 'cancelled'; view: HeldValveCommand | null}
  | {kind: 'already'; view: HeldValveCommand | null}
  | {kind: 'unknown'}
  | {kind: 'error'};

export async function cancelHeldValveCommand(
  vid: string,
  id: string,
  opts: CloudCallOptions = {},
): Promise<HeldCancel> {
  const answer = await heldCall('/api/hub/held/cancel', 'POST', {vid, id}, 15000, opts);
  if (answer === null) return {kind: 'error'};
  const body = asRecord(answer.body);
  const view = readHeldView(body.view ?? body);
  if (answer.status === 200 && body.cancelled === true) return {kind: 'cancelled', view};
  if (answer.status === 409) return {kind: 'already', view};
  if (answer.status === 404) return {kind: 'unknown'};
  return {kind: 'error'};
}
