// Every change in the cloud, and the calls that are not document reads, go through cloudWrite: one
// authenticated JSON call to one path of the cloud API, whose failures all arrive as a
// CloudWriteError with a code the caller can branch on and a sentence it can show.

import {config} from '../base/config';
import {isRecord, type JsonRecord} from '../base/json';
import {cloudSession} from './session';

export const CLIENT_CODES = {
  noAuth: 'sw_client_no_auth',
  unreachable: 'sw_client_unreachable',
  noCode: 'sw_client_no_code',
  malformedError: 'sw_client_malformed_error',
  malformedBody: 'sw_client_malformed_body',
} as const;

export const NO_AUTH_MESSAGE = 'You must be signed in to do that.';
export const UNREACHABLE_MESSAGE = 'Could not reach the server. Check your connection and try again.';
export const MALFORMED_BODY_MESSAGE = 'The server sent back something this app could not read.';
export const refusedMessage = (status: number) => `The server refused this (HTTP ${status}).`;

export const DEFAULT_TIMEOUT_MS = 20000;

export class CloudWriteError extends Error {
  override name = 'CloudWriteError';

  constructor(
    readonly code: string,
    readonly status: number,
    readonly path: string,
    message: string,
    readonly details: JsonRecord = {},
  ) {
    super(message);
  }
}

export interface CloudCallOptions {
  fetchFn?: typeof fetch;
  /** The API base; the build's cloud API by default. */
  workerBase?: string;
  /** The bearer token; the signed-in user's ID token by default. */
  getIdToken?: () => Promise<string | null>;
  timeoutMs?: number;
}

/** The given base or the build's, without trailing slashes. */
export function resolveWorkerBase(base?: string): string {
  return (base ?? config.cloudApiBase).replace(/\/+$/, '');
}

export interface CloudAnswer {
  status: number;
  /** The body as text ("" when there was none or it could not be read). */
  text: string;
}

/**
 * One JSON call to the cloud API, with a bearer token when given and a time limit. Rejects with
 * the underlying failure when no answer arrives; every answer, whatever its status, resolves.
 */
export async function sendToCloud(
  path: string,
  request: {method: string; body?: unknown; token: string | null},
  options: CloudCallOptions = {},
): Promise<CloudAnswer> {
  const headers: Record<string, string> = {};
  if (request.token !== null) headers.Authorization = `Bearer ${request.token}`;
  let body: string | undefined;
  if (request.method !== 'GET') {
    headers['Content-Type'] = 'application/json';
    if (request.body !== undefined) body = JSON.stringify(request.body);
  }
  const abort = new AbortController();
  const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  const timer = setTimeout(() => abort.abort(new Error(`The cloud did not answer within ${timeoutMs} ms.`)), timeoutMs);
  try {
    const send = options.fetchFn ?? fetch;
    const response = await send(`${resolveWorkerBase(options.workerBase)}${path}`, {
      method: request.method,
      headers,
      body,
      signal: abort.signal,
    });
    let text = '';
    try {
      text = await response.text();
    } catch {
      // An unreadable body counts as an empty one.
    }
    return {status: response.status, text};
  } finally {
    clearTimeout(timer);
  }
}

function parsed(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** The authenticated call: resolves with the answer's JSON value (undefined for an empty body). */
export async function cloudWrite(
  path: string,
  body?: unknown,
  {method = 'POST'}: {method?: string} = {},
  options: CloudCallOptions = {},
): Promise<unknown> {
  const token = await (options.getIdToken ?? (() => cloudSession().idToken()))();
  if (!token) throw new CloudWriteError(CLIENT_CODES.noAuth, 0, path, NO_AUTH_MESSAGE);
  let answer: CloudAnswer;
  try {
    answer = await sendToCloud(path, {method, body, token}, options);
  } catch {
    throw new CloudWriteError(CLIENT_CODES.unreachable, 0, path, UNREACHABLE_MESSAGE);
  }
  const value = answer.text === '' ? undefined : parsed(answer.text);
  if (answer.status < 200 || answer.status > 299) {
    if (!isRecord(value)) {
      throw new CloudWriteError(CLIENT_CODES.malformedError, answer.status, path, refusedMessage(answer.status));
    }
    const {code, error, message, ...details} = value;
    const sentence =
      typeof error === 'string' && error !== ''
        ? error
        : typeof message === 'string' && message !== ''
          ? message
          : refusedMessage(answer.status);
    const known = typeof code === 'string' && code !== '' ? code : CLIENT_CODES.noCode;
    throw new CloudWriteError(known, answer.status, path, sentence, details);
  }
  if (answer.text === '') return undefined;
  if (value === null)
    throw new CloudWriteError(CLIENT_CODES.malformedBody, answer.status, path, MALFORMED_BODY_MESSAGE);
  return value;
}
