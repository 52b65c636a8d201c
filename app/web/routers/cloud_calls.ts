// The router modules' calls of the cloud API, over the cloud road: the vessel and the signed-in
// user's ID token they are made for, and the answer with its status, since these calls turn each
// status into a sentence of their own.

import {asRecord, parseJson} from '../base/json';
import {type CloudCallOptions, cloudCall, memberToken} from '../cloud/cloud_call';
import {routerVessel} from './vessel_access';

export interface RouterCloudOptions extends CloudCallOptions {
  /** The vessel; the active one by default. */
  vid?: string;
}

export interface CloudReply {
  status: number;
  ok: boolean;
  /** The parsed JSON answer; null when it was empty or not JSON. */
  body: unknown;
}

export function vesselOf(options: RouterCloudOptions = {}): string | null {
  const vid = options.vid ?? routerVessel().activeVesselId();
  return vid === null || vid === '' ? null : vid;
}

export async function idTokenOf(options: RouterCloudOptions = {}): Promise<string | null> {
  try {
    return await memberToken(options);
  } catch {
    return null;
  }
}

/** One call with the token `idTokenOf` gave; rejects only when no answer came. */
export async function callCloud(
  path: string,
  {token, ...request}: {method: string; body?: unknown; token: string},
  options: RouterCloudOptions = {},
): Promise<CloudReply> {
  const answer = await cloudCall(path, {...request, auth: 'member'}, {...options, getIdToken: async () => token});
  if (answer.kind === 'no-answer') throw answer.reason;
  if (answer.kind === 'signed-out') throw new Error('Sign in first.');
  return {status: answer.status, ok: answer.ok, body: parseJson(answer.text) ?? null};
}

/** The answer's `error` text, else "HTTP {status}". */
export function cloudErrorOf(reply: CloudReply): string {
  const error = asRecord(reply.body).error;
  return typeof error === 'string' && error !== '' ? error : `HTTP ${reply.status}`;
}

/** "?vid=…&device=…" with both values encoded. */
export function vesselDeviceQuery(vid: string, deviceId: string): string {
  return `?vid=${encodeURIComponent(vid)}&device=${encodeURIComponent(deviceId)}`;
}
