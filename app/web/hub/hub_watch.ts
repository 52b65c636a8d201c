// The watch lease: while someone is looking at a live screen, the cloud is asked (once a minute)
// to have the vessel's hub poll its position sources quickly. Only the answers matter here.

import {isRecord, parseJson} from '../base/json';
import {cloudCall} from '../cloud/cloud_call';
import {isDemoVessel} from '../vessel/vessel_keys';

export const WATCH_LEASE_PATH = '/api/hub/watch';
export const LEASE_TIMEOUT_MS = 15000;

export type LeaseAnswer =
  | {ok: true; leaseUntil: number}
  | {ok: false; reason: 'disabled' | 'signed-out' | 'unsupported' | 'backstop' | 'error'};

export interface LeaseRequestOptions {
  workerBase?: string;
  getIdToken?: () => Promise<string | null>;
}

export async function requestWatchLease(
  {vid, leaseSec = 120}: {vid: string | null; leaseSec?: number},
  options: LeaseRequestOptions = {},
): Promise<LeaseAnswer> {
  if (!vid || isDemoVessel(vid)) return {ok: false, reason: 'disabled'};
  const answer = await cloudCall(
    WATCH_LEASE_PATH,
    {method: 'POST', auth: 'member', body: {vid, leaseSec}, road: 'native'},
    {...options, timeoutMs: LEASE_TIMEOUT_MS},
  );
  if (answer.kind === 'signed-out') {
    if ('failure' in answer) throw answer.failure;
    return {ok: false, reason: 'signed-out'};
  }
  if (answer.kind === 'no-answer') return {ok: false, reason: 'error'};
  if (answer.status === 404) return {ok: false, reason: 'unsupported'};
  if (answer.status === 429) return {ok: false, reason: 'backstop'};
  if (!answer.ok) return {ok: false, reason: 'error'};
  const body = parseJson(answer.text);
  if (!isRecord(body)) return {ok: false, reason: 'error'};
  if (body.ok === true) {
    return {ok: true, leaseUntil: typeof body.leaseUntil === 'number' ? body.leaseUntil : 0};
  }
  if (body.disabled) return {ok: false, reason: 'disabled'};
  return {ok: false, reason: 'error'};
}
