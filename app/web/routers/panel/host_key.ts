// A router whose SSH host key is not the one the desktop app recorded for its address: the app
// refuses to sign in (another device may be posing as the router) and says which key it holds and
// which one it was shown. The recorded key is forgotten only when the person asks, after confirming.

import {messageOf} from '../../base/errors';
import {invokeNative} from '../../platform/bridge';
import {HOST_KEY_TEXTS} from './texts';

export interface HostKeyRefusal {
  /** The key the router presented, "ssh-ed25519 SHA256:…". */
  presented: string;
  /** The key recorded for its address. */
  recorded: string;
}

const REFUSAL = /host key \(([^)]+)\) does not match the key recorded for \S+ port \d+ \(([^)]+)\)/;

/** The two keys of the app's host-key refusal; null for any other sentence. */
export function hostKeyRefusal(text: string): HostKeyRefusal | null {
  const match = REFUSAL.exec(text);
  return match ? {presented: match[1] ?? '', recorded: match[2] ?? ''} : null;
}

/** Forgets the key recorded for the router at `host` (port 22); the app's sentence either way. */
export async function forgetRouterHostKey(host: string): Promise<{text: string; ok: boolean}> {
  try {
    return {text: await invokeNative('forget_router_host_key', {host, port: null}), ok: true};
  } catch (reason) {
    return {text: messageOf(reason, HOST_KEY_TEXTS.forgetFailed), ok: false};
  }
}
