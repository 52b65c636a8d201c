// The desktop app's road for a sign-in in the system browser: the shell's redirect add-on listens
// on a loopback port, the provider's page is opened in the system browser, and the address the
// browser is sent back to arrives as the add-on's "oauth://url" event. One attempt at a time: a
// new one ends the one before it, which then fails as cancelled. Any program on the computer can
// open the loopback port, so a redirect that does not carry the attempt's state is passed over:
// it can neither end the attempt nor put its words on the sign-in screen. The add-on is told the
// state too: it answers and ignores such a redirect itself, and keeps listening for the real one.

import {invokeNative, listenNative} from '../platform/bridge';
import {openExternal} from '../platform/open_external';
import {SignInError} from './sign_in_service';

export const REDIRECT_PORT = 14205;

/** What an attempt needs of the shell; the desktop bridge's by default. */
export interface RedirectRoad {
  /** Starts the listener with the page it shows the browser and the attempt's state; answers the port in use. */
  start(response: string, state: string): Promise<number>;
  cancel(port: number): Promise<void>;
  /** Subscribes to the redirected addresses; answers the unsubscribe function. */
  onUrl(handler: (url: string) => void): Promise<() => void>;
  openUrl(url: string): Promise<void>;
}

export const desktopRedirectRoad: RedirectRoad = {
  start: (response, state) => invokeNative('plugin:oauth|start', {config: {ports: [REDIRECT_PORT], response, state}}),
  cancel: async (port) => {
    await invokeNative('plugin:oauth|cancel', {port});
  },
  onUrl: (handler) => listenNative('oauth://url', (event) => handler(String(event.payload))),
  openUrl: openExternal,
};

export interface RedirectAttempt {
  /** The page the listener shows the browser once it has been redirected. */
  response: string;
  /** The state the attempt's redirect carries back. */
  state: string;
  /** The provider's authorization address for the port in use. */
  authorizationUrl(port: number): string;
  /** Whether a redirected address belongs to this attempt (carries its state); others are ignored. */
  belongs(url: string): boolean;
  timeoutMs: number;
  /** The sentence when no redirect arrives in time. */
  timedOut: string;
}

/** The code of an attempt that a newer one ended: a cancellation, but the sign-in goes on. */
export const SUPERSEDED = 'auth/sign-in-superseded';

let current: {supersede: () => void} | null = null;

/** Runs one attempt and answers the address the browser was redirected to. */
export async function awaitRedirect(road: RedirectRoad, attempt: RedirectAttempt): Promise<string> {
  current?.supersede();
  let superseded = false;
  let settle: {resolve: (url: string) => void; reject: (reason: unknown) => void} | undefined;
  const arrived = new Promise<string>((resolve, reject) => {
    settle = {resolve, reject};
  });
  const self = {
    supersede: () => {
      superseded = true;
      settle?.reject(new SignInError(SUPERSEDED, 'A new sign-in was started; this one was cancelled.'));
    },
  };
  current = self;
  await road.cancel(REDIRECT_PORT).catch(() => {});
  let port: number | null = null;
  let stopListening: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    port = await road.start(attempt.response, attempt.state);
    stopListening = await road.onUrl((url) => {
      if (attempt.belongs(url)) settle?.resolve(url);
    });
    if (superseded) return await arrived;
    timer = setTimeout(() => settle?.reject(new SignInError('auth/timeout', attempt.timedOut)), attempt.timeoutMs);
    await road.openUrl(attempt.authorizationUrl(port));
    return await arrived;
  } finally {
    clearTimeout(timer);
    stopListening?.();
    // A newer attempt already holds the port: cancelling it now would end that one.
    if (!superseded && port !== null) await road.cancel(port).catch(() => {});
    if (current === self) current = null;
  }
}

/** A parameter of the redirected address, from its fragment first, then its query. */
export function redirectParam(url: string, name: string): string | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  const fragment = new URLSearchParams(parsed.hash.replace(/^#/, ''));
  return fragment.get(name) ?? parsed.searchParams.get(name);
}
