// One JSON-RPC exchange with a GL.iNet router on 4.x firmware (POST {base}/rpc over the LAN road),
// its challenge-response sign-in as root, and the session cache shared by every caller in the
// page: one session per base URL, signed in again once when the router says it expired.

import {asRecord, isRecord, type JsonRecord} from '../../base/json';
import {isNativeBuild} from '../../platform/build_flags';
import {BROWSER_CANNOT_REACH_LAN, lanFetch} from '../../platform/lan_fetch';
import {crypt} from './crypt';
import {routerBaseUrl} from './driver';
import {hexDigest} from './hex_digest';

export const RPC_TIMEOUT_MS = 8000;

export const GLINET_RPC_TEXTS = {
  noEndpoint: 'No 4.x RPC endpoint (HTTP 404).',
  notJsonRpc: 'The router did not answer with JSON-RPC.',
  noChallenge: 'No 4.x challenge in the response.',
  challengeRefused: (message: string) => `Router refused the sign-in challenge: ${message}`,
  signInFailed: 'Router sign-in failed — check the admin password (4.x signs in as root with the web-UI password).',
  firstSetupRefused: 'The router refused first-time setup.',
} as const;

/** The router has no 4.x JSON-RPC (3.x firmware, or not a GL.iNet): a caller may try the legacy API. */
export class GlinetUnavailableError extends Error {
  override name = 'GlinetUnavailableError';
}

/** An error the router answered in JSON-RPC. */
export class GlinetRpcError extends Error {
  override name = 'GlinetRpcError';

  constructor(
    message: string,
    readonly code: number,
  ) {
    super(message);
  }
}

export interface GlinetSession {
  sid: string;
  saltSpec: string;
  cipher: string;
  password: string;
  /** The cellular modem's bus and AT port, once read. */
  bus?: string;
  atPort?: string;
}

const sessions = new Map<string, GlinetSession>();

/** Drops the session of one router (it moved, rebooted or changed its password), or of all. */
export function forgetGlinetSession(base?: string): void {
  if (base === undefined) sessions.clear();
  else sessions.delete(base);
}

/** "http://{host}[:{port}]", port 80 unless given, https only for port 443. */
export const glinetBaseUrl = (host: string | undefined, port?: number | null) => routerBaseUrl(host, port, 'http');

interface RpcFault {
  code: number;
  message: string;
  accessDenied: boolean;
}

/** The error an answer carries: its `error` object, else a non-zero `result.err_code`. */
export function rpcFault(answer: unknown): RpcFault | null {
  const record = asRecord(answer);
  if (isRecord(record.error)) {
    const code = typeof record.error.code === 'number' ? record.error.code : 0;
    const message = typeof record.error.message === 'string' ? record.error.message : 'RPC error';
    return {code, message, accessDenied: code === -32000};
  }
  const result = asRecord(record.result);
  if (typeof result.err_code === 'number' && result.err_code !== 0) {
    const message = typeof result.err_msg === 'string' ? result.err_msg : `err_code ${result.err_code}`;
    return {code: result.err_code, message, accessDenied: false};
  }
  return null;
}

/** One exchange: the router's whole JSON answer. */
export async function rpcExchange(base: string, payload: JsonRecord, timeoutMs = RPC_TIMEOUT_MS): Promise<JsonRecord> {
  if (!isNativeBuild) throw new Error(BROWSER_CANNOT_REACH_LAN);
  const response = await lanFetch(`${base}/rpc`, {
    method: 'POST',
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify(payload),
    timeoutMs,
  });
  if (response.status === 404) throw new GlinetUnavailableError(GLINET_RPC_TEXTS.noEndpoint);
  let answer: unknown;
  try {
    answer = JSON.parse(await response.text());
  } catch {
    throw new GlinetUnavailableError(GLINET_RPC_TEXTS.notJsonRpc);
  }
  if (!isRecord(answer)) throw new GlinetUnavailableError(GLINET_RPC_TEXTS.notJsonRpc);
  return answer;
}

const rpc = (method: string, params: unknown): JsonRecord => ({jsonrpc: '2.0', method, params, id: 0});

const HASHES: Record<string, 'sha256' | 'sha512'> = {sha256: 'sha256', sha512: 'sha512'};

/** Signs in as root and caches the session for the base. */
export async function glinetSignIn(base: string, password: string): Promise<GlinetSession> {
  const challenge = await rpcExchange(base, rpc('challenge', {username: 'root'}));
  const refused = rpcFault(challenge);
  if (refused) throw new Error(GLINET_RPC_TEXTS.challengeRefused(refused.message));
  const result = asRecord(challenge.result);
  const alg = Number(result.alg);
  const {salt, nonce} = result;
  const nonceText = typeof nonce === 'number' ? String(nonce) : nonce;
  if (![1, 5, 6].includes(alg) || typeof salt !== 'string' || typeof nonceText !== 'string') {
    throw new GlinetUnavailableError(GLINET_RPC_TEXTS.noChallenge);
  }
  const saltSpec = `$${alg}$${salt}`;
  const previous = sessions.get(base);
  // The crypt is the slow part (thousands of rounds): once per router, salt and password.
  const cipher =
    previous && previous.saltSpec === saltSpec && previous.password === password
      ? previous.cipher
      : crypt(password, saltSpec);
  const named = result['hash-method'] ?? result.hash_method;
  const method = typeof named === 'string' ? (HASHES[named] ?? 'md5') : 'md5';
  const hash = hexDigest(method, `root:${cipher}:${nonceText}`);
  const login = await rpcExchange(base, rpc('login', {username: 'root', hash}));
  const sid = asRecord(login.result).sid;
  if (rpcFault(login) || typeof sid !== 'string' || sid === '') throw new Error(GLINET_RPC_TEXTS.signInFailed);
  const session: GlinetSession = {sid, saltSpec, cipher, password};
  if (previous?.bus !== undefined) session.bus = previous.bus;
  if (previous?.atPort !== undefined) session.atPort = previous.atPort;
  sessions.set(base, session);
  return session;
}

/** The cached session when it was made with this password, else a fresh sign-in. */
export async function glinetSession(base: string, password: string): Promise<GlinetSession> {
  const cached = sessions.get(base);
  return cached && cached.password === password ? cached : glinetSignIn(base, password);
}

/** One call of `module.method`: its result; signs in again once when the session expired. */
export async function glinetCall(
  base: string,
  password: string,
  module: string,
  method: string,
  params: unknown = {},
  timeoutMs?: number,
): Promise<unknown> {
  let session = await glinetSession(base, password);
  let answer = await rpcExchange(base, rpc('call', [session.sid, module, method, params]), timeoutMs);
  let fault = rpcFault(answer);
  if (fault?.accessDenied) {
    session = await glinetSignIn(base, password);
    answer = await rpcExchange(base, rpc('call', [session.sid, module, method, params]), timeoutMs);
    fault = rpcFault(answer);
  }
  if (fault) throw new GlinetRpcError(fault.message, fault.code);
  return answer.result;
}

/** A call without a session (first-time setup): params are an empty session id, "ui" and the method. */
export async function glinetUnauthenticatedCall(
  base: string,
  method: string,
  params?: JsonRecord,
  timeoutMs?: number,
): Promise<unknown> {
  const args: unknown[] = ['', 'ui', method];
  if (params !== undefined) args.push(params);
  const answer = await rpcExchange(base, rpc('call', args), timeoutMs);
  const fault = rpcFault(answer);
  if (fault) throw new GlinetRpcError(fault.message, fault.code);
  return answer.result;
}
