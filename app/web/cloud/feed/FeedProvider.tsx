// The feed of the signed-in user, for the part of the screen that shows their data: built for the
// uid, handed to the live listeners, started, told of the page's visibility, of the browser coming
// online and of a new ID token, and stopped and withdrawn at sign-out or unmount. Nobody signed in
// leaves no per-user cache behind. Screens read {feed, status}.

import {createContext, type ReactNode, useContext, useEffect, useState} from 'react';

import {APP_VERSION} from '../../base/identity';
import {localStore} from '../../base/storage';
import {resolveWorkerBase} from '../cloud_call';
import {setListenerFeed} from '../listeners';
import {cloudSession} from '../session';
import type {TimerClock} from './backoff';
import {eventStreamTransport} from './event_stream_transport';
import {Feed, type FeedStatus, type FeedTransport} from './feed';
import {FeedCache, feedClientId, removeFeedCaches} from './feed_cache';
import {websocketTransport} from './websocket_transport';

export interface FeedState {
  feed: Feed | null;
  status: FeedStatus;
}

const FeedContext = createContext<FeedState>({feed: null, status: 'idle'});

export function useFeed(): FeedState {
  return useContext(FeedContext);
}

/** "wss://api…/api/feed?v=1" for the API base "https://api…". */
export function feedUrl(apiBase: string): string {
  return `${resolveWorkerBase(apiBase).replace(/^http/, 'ws')}/api/feed?v=1`;
}

export interface FeedProviderProps {
  /** The signed-in user; null when nobody is. */
  uid: string | null;
  children?: ReactNode;
  /** The cloud API base; the build's by default. */
  apiBase?: string;
  /** The signed-in user's ID token, fresh when asked; the cloud session's by default. */
  getIdToken?: (forceRefresh: boolean) => Promise<string | null>;
  /** Tells of each new ID token of the user, so the feed authenticates again. */
  onIdTokenChange?: (changed: () => void) => () => void;
  /** The transports and the clock, for tests that play the cloud's side themselves. */
  transports?: {transport: FeedTransport; fallback: FeedTransport};
  clock?: TimerClock;
}

const sessionToken = (force: boolean) => cloudSession().idToken(force);

export function FeedProvider({
  uid,
  children,
  apiBase,
  getIdToken = sessionToken,
  onIdTokenChange,
  transports,
  clock,
}: FeedProviderProps) {
  const [state, setState] = useState<FeedState>({feed: null, status: 'idle'});

  useEffect(() => {
    if (!uid) {
      // Signed out (sign-out reloads the page before this provider sees the empty uid, so this
      // also runs on the page that starts afterwards): no user's cached topics stay.
      removeFeedCaches(localStore);
      setState({feed: null, status: 'idle'});
      return;
    }
    const base = resolveWorkerBase(apiBase);
    const feed = new Feed({
      url: feedUrl(base),
      getIdToken,
      clientId: feedClientId(localStore),
      appVersion: APP_VERSION,
      transport: transports?.transport ?? websocketTransport(),
      fallback: transports?.fallback ?? eventStreamTransport({apiBase: base}),
      cache: new FeedCache(uid, localStore),
      clock,
    });
    const listenerFeed = {store: feed.store, retry: () => feed.retryNow()};
    setListenerFeed(listenerFeed);
    setState({feed, status: feed.status});
    const stopStatus = feed.subscribeStatus((status) => setState({feed, status}));
    const visibility = () => feed.setHidden(document.visibilityState === 'hidden');
    const online = () => feed.online();
    document.addEventListener('visibilitychange', visibility);
    window.addEventListener('online', online);
    const stopTokens = onIdTokenChange?.(() => feed.reauthenticate());
    feed.start();
    if (document.visibilityState === 'hidden') feed.setHidden(true);
    return () => {
      stopTokens?.();
      document.removeEventListener('visibilitychange', visibility);
      window.removeEventListener('online', online);
      stopStatus();
      // Listeners go first: releasing their topics writes the cache saves still due.
      setListenerFeed(null);
      feed.stop();
    };
  }, [uid, apiBase, getIdToken, onIdTokenChange, transports, clock]);

  return <FeedContext.Provider value={state}>{children}</FeedContext.Provider>;
}

/** What a support report tells of the feed: its status and the user topic's state. */
export function feedDiagnostics(feed: Feed | null) {
  if (!feed) return null;
  const user = feed.store.view('user');
  return {
    status: feed.status,
    user: {status: user.status, errorCode: user.error?.code ?? null, gaps: [...user.gaps].sort()},
  };
}
