// Requests to devices on the boat's LAN and to https services, by the road the host offers:
// the desktop shell's native commands and HTTP add-on, else the page's own fetch. This build
// leaves out the phone shells' native HTTP road; their host test still answers.

import {messageOf} from '../base/errors';
import {invokeNative, loadShellClient} from './bridge';
import {isNativeBuild} from './build_flags';
import {friendlyFetchError, typedHostOf, unusableAddress} from './fetch_errors';
import {isDesktopShell} from './hosts';
import {type LanResponse, type NativeFetchResponse, pageResponse, textResponse} from './lan_response';
import {checkLanTarget, isLanTargetRefusal, LanTargetError} from './lan_target';
import type {LanRequestAnswer} from './native_commands';

export const BROWSER_CANNOT_REACH_LAN =
  "Direct connections to devices on your local network are only available in the desktop and mobile apps — a browser can't reach them. This vessel runs through the cloud here.";
export const BROWSER_CANNOT_SEND_COMMAND =
  "The cloud couldn't deliver that command, and a browser can't reach the gateway on your local network to send it directly. Try again in a moment, or use the desktop or mobile app.";

export interface NativeFetchOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  timeoutMs?: number;
}

// Schemes are case-insensitive: "HTTP://…" is plain http too.
const PLAIN_HTTP = /^http:\/\//i;
const SECURE = /^https:\/\//i;

/**
 * One exchange through a desktop LAN command, which checks the target and dials it in one step. Its
 * refusal of the target is a `LanTargetError` (nothing was sent); any other failure a sentence.
 */
async function desktopLanFetch(
  command: 'lan_http_request' | 'lan_https_request',
  url: string,
  options: NativeFetchOptions,
): Promise<NativeFetchResponse> {
  let answer: LanRequestAnswer;
  try {
    answer = await invokeNative(command, {
      url,
      method: options.method ?? 'GET',
      headers: options.headers ?? null,
      body: options.body ?? null,
      timeoutMs: options.timeoutMs ?? null,
    });
  } catch (reason) {
    const sentence = messageOf(reason);
    if (isLanTargetRefusal(sentence))
      throw new LanTargetError(unusableAddress(typedHostOf(url), sentence) ?? sentence, {cause: reason});
    throw new Error(friendlyFetchError(url, reason), {cause: reason});
  }
  return textResponse(answer.status, answer.body, Object.entries(answer.headers ?? {}));
}

export async function nativeFetch(url: string, options: NativeFetchOptions = {}): Promise<NativeFetchResponse> {
  if (isDesktopShell() && PLAIN_HTTP.test(url)) return desktopLanFetch('lan_http_request', url, options);
  if (isDesktopShell()) {
    const client = await loadShellClient();
    const answer = await client.httpFetch(url, {
      method: options.method ?? 'GET',
      headers: options.headers,
      body: options.body,
      timeoutMs: options.timeoutMs,
    });
    return textResponse(answer.status, answer.body, answer.headers);
  }
  const init: RequestInit = {};
  if (options.method !== undefined) init.method = options.method;
  if (options.headers !== undefined) init.headers = options.headers;
  if (options.body !== undefined) init.body = options.body;
  return pageResponse(await fetch(url, init));
}

/**
 * A request to a device on the boat's LAN (a router, its agent, a position source, a sensor, the
 * hub). In the desktop app, http and https go through its LAN commands, which check the target in
 * the same step as they dial it; on every other road the target is checked first. Nothing is sent
 * to a target outside the LAN.
 */
export async function lanFetch(url: string, options: NativeFetchOptions = {}): Promise<NativeFetchResponse> {
  if (isDesktopShell() && PLAIN_HTTP.test(url)) return desktopLanFetch('lan_http_request', url, options);
  if (isDesktopShell() && SECURE.test(url)) return desktopLanFetch('lan_https_request', url, options);
  await checkLanTarget(url);
  return nativeFetch(url, options);
}

export interface UnifiedFetchInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

const GATEWAY_TIMEOUT_MS = 5000;

/** Requests to LinkTap gateways. On the desktop road `ok` is true whatever the gateway said. */
export async function unifiedFetch(url: string, init: UnifiedFetchInit = {}): Promise<LanResponse> {
  const secure = SECURE.test(url);
  if (!secure && !isNativeBuild) throw new Error(BROWSER_CANNOT_REACH_LAN);
  // The page's fetch dials any host; the gateway post takes addresses only, and checks them too.
  await checkLanTarget(url);
  if (isDesktopShell() && !secure && (init.method ?? 'GET').toUpperCase() === 'POST') {
    const rest = url.replace(PLAIN_HTTP, '');
    const slash = rest.indexOf('/');
    const ip = slash < 0 ? rest : rest.slice(0, slash);
    try {
      return textResponse(200, await invokeNative('raw_linktap_post', {ip, payload: init.body ?? ''}));
    } catch (reason) {
      throw new Error(friendlyFetchError(url, reason), {cause: reason});
    }
  }
  const requestInit: RequestInit = {signal: AbortSignal.timeout(GATEWAY_TIMEOUT_MS)};
  if (init.method !== undefined) requestInit.method = init.method;
  if (init.headers !== undefined) requestInit.headers = init.headers;
  if (init.body !== undefined) requestInit.body = init.body;
  return pageResponse(await fetch(url, requestInit));
}
