// The router modules' calls of the cloud API: the vessel and the signed-in user's ID token they
// are made for, and the answer with its status, since these calls turn each status into a
// sentence of their own.

import {asRecord, parseJson} from '../base/json';
import {type CloudCallOptions, sendToCloud} from '../cloud/cloud_write';
import {cloudSession} from '../cloud/session';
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
    return await (options.getIdToken ?? (() => cloudSession().idToken()))();
  } catch {
    return null;
  }
}

/** One call with the bearer token; rejects only when no answer came. */
export async function callCloud(
  path: string,
  request: {method: string; body?: unknown; token: string},
  options: RouterCloudOptions = {},
): Promise<CloudReply> {
  const answer = await sendToCloud(path, request, options);
  const body = parseJson(answer.text);
  return {status: answer.status, ok: answer.status >= 200 && answer.status <= 299, body: body ?? null};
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
