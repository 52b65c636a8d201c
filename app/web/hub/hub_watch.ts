// The watch lease: while someone is looking at a live screen, the cloud is asked (once a minute)
// to have the vessel's hub poll its position sources quickly. Only the answers matter here.

import {isRecord} from '../base/json';
import {resolveWorkerBase} from '../cloud/cloud_write';
import {cloudSession} from '../cloud/session';
import {nativeFetch} from '../platform/lan_fetch';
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
  const token = await (options.getIdToken ?? (() => cloudSession().idToken()))();
  if (!token) return {ok: false, reason: 'signed-out'};
  try {
    const response = await nativeFetch(`${resolveWorkerBase(options.workerBase)}${WATCH_LEASE_PATH}`, {
      method: 'POST',
      headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
      body: JSON.stringify({vid, leaseSec}),
      timeoutMs: LEASE_TIMEOUT_MS,
    });
    if (response.status === 404) return {ok: false, reason: 'unsupported'};
    if (response.status === 429) return {ok: false, reason: 'backstop'};
    if (!response.ok) return {ok: false, reason: 'error'};
    const body: unknown = await response.json();
    if (!isRecord(body)) return {ok: false, reason: 'error'};
    if (body.ok === true) {
      return {ok: true, leaseUntil: typeof body.leaseUntil === 'number' ? body.leaseUntil : 0};
    }
    if (body.disabled) return {ok: false, reason: 'disabled'};
    return {ok: false, reason: 'error'};
  } catch {
    return {ok: false, reason: 'error'};
  }
}
