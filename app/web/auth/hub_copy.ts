// The copy of the front end that the hub serves on the boat's LAN keeps a sign-in only for the
// tab's life. Before its sign-in client starts it drops what a longer-lived sign-in left in the
// profile and asks the other tabs of the same origin whether one of them is signed in; when none
// is, the local account data goes too. A signed-in tab answers the others.

import {localStore, sessionStore} from '../base/storage';
import {isHubServed} from '../platform/hosts';
import {applyDataOwner} from './data_owner';
import {randomHex} from './oauth_random';

export const HUB_COPY_CHANNEL = 'sw-hub-copy';
const AUTH_USER_PREFIX = 'firebase:authUser:';
const SERVICE_DATABASE = 'firebaseLocalStorageDb';
export const PING_WAIT_MS = 300;

interface Ping {
  type: 'ping';
  from: string;
  id: string;
}

interface Pong {
  type: 'pong';
  from: string;
  id: string;
  signedIn: true;
  uid: string;
}

const tabId = randomHex(8);

function channel(): BroadcastChannel | null {
  return typeof BroadcastChannel === 'function' ? new BroadcastChannel(HUB_COPY_CHANNEL) : null;
}

/** Asks the other tabs; answers true when one of them is signed in. */
export async function anotherTabSignedIn(waitMs: number = PING_WAIT_MS): Promise<boolean> {
  const bus = channel();
  if (!bus) return false;
  const ping: Ping = {type: 'ping', from: tabId, id: randomHex(8)};
  try {
    return await new Promise<boolean>((resolve) => {
      const timer = setTimeout(() => resolve(false), waitMs);
      bus.onmessage = (event: MessageEvent<Partial<Pong>>) => {
        const pong = event.data;
        if (pong?.type === 'pong' && pong.id === ping.id && pong.signedIn === true && pong.from !== tabId) {
          clearTimeout(timer);
          resolve(true);
        }
      };
      bus.postMessage(ping);
    });
  } finally {
    bus.close();
  }
}

/**
 * The hub-served copy's start, before its sign-in client: answers whether another tab is signed in
 * (always false elsewhere, where nothing is done).
 */
export async function prepareHubServedCopy(waitMs: number = PING_WAIT_MS): Promise<boolean> {
  if (!isHubServed()) return false;
  try {
    indexedDB.deleteDatabase(SERVICE_DATABASE);
  } catch {
    // No database facility: nothing was kept there either.
  }
  for (const key of localStore.keys()) if (key.startsWith(AUTH_USER_PREFIX)) localStore.remove(key);
  if (sessionStore.keys().some((key) => key.startsWith(AUTH_USER_PREFIX))) return false;
  const other = await anotherTabSignedIn(waitMs);
  if (!other) applyDataOwner(null);
  return other;
}

/** Answers the other tabs' pings while `signedIn` names a user; answers the stop function. */
export function answerHubPings(signedIn: () => string | null): () => void {
  if (!isHubServed()) return () => {};
  const bus = channel();
  if (!bus) return () => {};
  bus.onmessage = (event: MessageEvent<Partial<Ping>>) => {
    const ping = event.data;
    const uid = signedIn();
    if (ping?.type !== 'ping' || ping.from === tabId || typeof ping.id !== 'string' || !uid) return;
    const pong: Pong = {type: 'pong', from: tabId, id: ping.id, signedIn: true, uid};
    bus.postMessage(pong);
  };
  return () => bus.close();
}
