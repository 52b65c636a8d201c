// A router whose SSH host key is not the one the desktop app recorded for its address: the app
// refuses to sign in (another device may be posing as the router) and says which key it holds and
// which one it was shown. Only once the person has compared the key shown and confirmed it does the
// app trust that very key, at the address and port the refusal names; any other key stays refused.

import {messageOf} from '../../base/errors';
import {invokeNative} from '../../platform/bridge';
import {HOST_KEY_TEXTS} from './texts';

export interface HostKeyRefusal {
  /** The key the router presented, "ssh-ed25519 SHA256:…". */
  presented: string;
  /** The key recorded for its address. */
  recorded: string;
  /** The address and port of the record, as the refusal names them. */
  address: string;
  port: number;
}

const REFUSAL = /host key \(([^)]+)\) does not match the key recorded for (\S+) port (\d+) \(([^)]+)\)/;

/** The keys and the record's address of the app's host-key refusal; null for any other sentence. */
export function hostKeyRefusal(text: string): HostKeyRefusal | null {
  const match = REFUSAL.exec(text);
  if (!match) return null;
  return {presented: match[1] ?? '', address: match[2] ?? '', port: Number(match[3]), recorded: match[4] ?? ''};
}

/** Trusts the key the refusal showed, where the refusal found the other recorded; the app's sentence either way. */
export async function trustPresentedHostKey(refusal: HostKeyRefusal): Promise<{text: string; ok: boolean}> {
  try {
    const text = await invokeNative('trust_router_host_key', {
      host: refusal.address,
      port: refusal.port,
      key: refusal.presented,
    });
    return {text, ok: true};
  } catch (reason) {
    return {text: messageOf(reason, HOST_KEY_TEXTS.trustFailed), ok: false};
  }
}
