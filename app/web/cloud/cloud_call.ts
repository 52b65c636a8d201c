// The one road to the cloud API. Every call says whether it carries the signed-in member's ID token
// as bearer (`auth: 'member'`) or deliberately none (`auth: 'none'`: a public call, or one whose own
// credential rides in its query), and every call ends within a time limit, 20 s unless the caller
// gives its own. The callers' conventions (cloudWrite's errors, the router modules' sentences, the
// community services' answers, the hub's relay) are thin layers over it. Failures come back as
// values, never thrown.

import {config} from '../base/config';
import {nativeFetch} from '../platform/lan_fetch';
import {PAGE_CLOCK, type TimerClock} from './feed/backoff';
import {cloudSession} from './session';

export const DEFAULT_TIMEOUT_MS = 20000;

export interface CloudCallOptions {
  fetchFn?: typeof fetch;
  /** The API base; the build's cloud API by default. */
  workerBase?: string;
  /** The bearer token; the signed-in user's ID token by default. */
  getIdToken?: () => Promise<string | null>;
  timeoutMs?: number;
  /** The clock of the time limit; the page's by default. */
  clock?: TimerClock;
}

/** The given base or the build's, without trailing slashes. */
export function resolveWorkerBase(base?: string): string {
  return (base ?? config.cloudApiBase).replace(/\/+$/, '');
}

/** The member's ID token, for a check before a call; null when nobody is signed in. */
export const memberToken = (options: CloudCallOptions = {}): Promise<string | null> =>
  (options.getIdToken ?? (() => cloudSession().idToken()))();

export interface CloudRequest {
  method: string;
  /**
   * 'member': the signed-in member's ID token as bearer, and no call at all without one. 'none': no
   * token, on purpose: a public call, or one whose own credential rides in its query.
   */
  auth: 'member' | 'none';
  /** A JSON body; every method but GET says it sends JSON, with or without one. */
  body?: unknown;
  /** Bytes sent as they are, with their type, instead of JSON. */
  bytes?: {data: Blob; type: string};
  /** What the answer should be; anything by default. */
  accept?: string;
  /** 'native': the desktop shell's HTTP road where there is one (the page's fetch elsewhere). */
  road?: 'page' | 'native';
}

/** Why a call was not made or not answered; `answer` carries what the cloud said, whatever its status. */
export type CloudOutcome<Answer> =
  | ({kind: 'answer'; status: number; ok: boolean} & Answer)
  /** No token: nobody is signed in, or (with `failure`) the session could not give one. */
  | {kind: 'signed-out'; failure?: unknown}
  /** The request failed, or no answer came within the limit. */
  | {kind: 'no-answer'; reason: unknown};

interface Exchange {
  url: string;
  headers: Record<string, string>;
  body: string | Blob | undefined;
  signal: AbortSignal;
  limitMs: number;
}

/** The body to send, with the headers that say what it is. */
function bodyOf(request: CloudRequest, headers: Record<string, string>): string | Blob | undefined {
  if (request.accept !== undefined) headers.Accept = request.accept;
  if (request.bytes !== undefined) {
    headers['Content-Type'] = request.bytes.type;
    return request.bytes.data;
  }
  if (request.method === 'GET') return undefined;
  headers['Content-Type'] = 'application/json';
  return request.body === undefined ? undefined : JSON.stringify(request.body);
}

type Reader<Answer> = (exchange: Exchange) => Promise<{status: number} & Answer>;

async function reach<Answer>(
  path: string,
  request: CloudRequest,
  options: CloudCallOptions,
  read: Reader<Answer>,
  /** Whether the limit ends once the answer has begun (a stream read afterwards). */
  limitToHead = false,
  signal?: AbortSignal,
): Promise<CloudOutcome<Answer>> {
  const headers: Record<string, string> = {};
  if (request.auth === 'member') {
    let token: string | null;
    try {
      token = await memberToken(options);
    } catch (failure) {
      return {kind: 'signed-out', failure};
    }
    if (!token) return {kind: 'signed-out'};
    headers.Authorization = `Bearer ${token}`;
  }
  const limitMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  const clock = options.clock ?? PAGE_CLOCK;
  const abort = new AbortController();
  const stop = () => abort.abort(signal?.reason);
  signal?.addEventListener('abort', stop);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = clock.setTimeout(() => {
      const reason = new Error(`The cloud did not answer within ${limitMs} ms.`);
      abort.abort(reason);
      reject(reason);
    }, limitMs);
  });
  expired.catch(() => {});
  try {
    const url = `${resolveWorkerBase(options.workerBase)}${path}`;
    const body = bodyOf(request, headers);
    const answer = await Promise.race([read({url, headers, body, signal: abort.signal, limitMs}), expired]);
    return {kind: 'answer', ok: answer.status >= 200 && answer.status <= 299, ...answer};
  } catch (reason) {
    return {kind: 'no-answer', reason};
  } finally {
    if (timer !== undefined) clock.clearTimeout(timer);
    if (!limitToHead) signal?.removeEventListener('abort', stop);
  }
}

const pageFetch = (options: CloudCallOptions, exchange: Exchange, method: string) =>
  (options.fetchFn ?? fetch)(exchange.url, {
    method,
    headers: exchange.headers,
    body: exchange.body,
    signal: exchange.signal,
  });

async function textOf(read: () => Promise<string>): Promise<string> {
  try {
    return await read();
  } catch {
    // An unreadable body counts as an empty one.
    return '';
  }
}

/** One call, its answer's body as text ("" when there was none or it could not be read). */
export function cloudCall(
  path: string,
  request: CloudRequest,
  options: CloudCallOptions = {},
): Promise<CloudOutcome<{text: string}>> {
  return reach(path, request, options, async (exchange) => {
    if (request.road === 'native') {
      const response = await nativeFetch(exchange.url, {
        method: request.method,
        headers: exchange.headers,
        ...(typeof exchange.body === 'string' ? {body: exchange.body} : {}),
        timeoutMs: exchange.limitMs,
      });
      return {status: response.status, text: await textOf(() => response.text())};
    }
    const response = await pageFetch(options, exchange, request.method);
    return {status: response.status, text: await textOf(() => response.text())};
  });
}

/** One call whose answer is bytes: the body, read within the limit. */
export function cloudBytes(
  path: string,
  request: CloudRequest,
  options: CloudCallOptions = {},
): Promise<CloudOutcome<{bytes: Blob}>> {
  return reach(path, request, options, async (exchange) => {
    const response = await pageFetch(options, exchange, request.method);
    return {status: response.status, bytes: await response.blob()};
  });
}

/**
 * One call whose answer is a stream: the limit holds until the answer begins, then the stream runs
 * until it ends or `signal` aborts it.
 */
export function cloudStream(
  path: string,
  request: CloudRequest,
  signal: AbortSignal,
  options: CloudCallOptions = {},
): Promise<CloudOutcome<{stream: ReadableStream<Uint8Array> | null}>> {
  return reach(
    path,
    request,
    options,
    async (exchange) => {
      const response = await pageFetch(options, exchange, request.method);
      return {status: response.status, stream: response.body};
    },
    true,
    signal,
  );
}
