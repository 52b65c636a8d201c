// Live listeners on one document or one query, the way every screen watches the cloud. They read
// the feed's topic store: a listener holds one topic (subscribed for as long as it listens), reads
// the documents the feed holds, and hears of every change. The feed that signs in sets the store
// here and takes it away at sign-out; listeners made before or between keep their callbacks and
// attach to whichever store comes next.

import type {JsonRecord} from '../base/json';
import type {FeedStore, TopicError, TopicView} from './feed/feed_store';
import {evaluateQuery, type Query} from './query';
import {type DocumentSnapshot, documentSnapshot, type QuerySnapshot, querySnapshot} from './snapshots';
import {type SubscriptionParams, subscriptionParams, type Topic, topicsForPath, topLevelOf} from './topics';

export interface ListenerError {
  code: 'permission-denied' | 'internal' | 'unavailable';
  message: string;
}

export interface ListenOptions {
  /** Listen to this topic only, whatever the routing table says. */
  topic?: Topic;
  /** Subscription parameters instead of those the path implies. */
  params?: SubscriptionParams;
}

export const NOT_CONNECTED = 'The cloud feed is not connected.';
export const COLLECTION_GAP = 'The feed could not read this collection.';
export const FEED_READ_FAILED = 'The feed could not read this.';

/** The feed the listeners read: its store, and how a "Retry" reaches it. */
export interface ListenerFeed {
  store: FeedStore;
  retry(): void;
}

interface Attachment {
  attach(store: FeedStore): void;
  detach(): void;
}

let connected: ListenerFeed | null = null;
const attachments = new Set<Attachment>();

/** Sets (or, with null, withdraws) the feed of every listener, moving them over with their callbacks. */
export function setListenerFeed(feed: ListenerFeed | null): void {
  if (feed === connected) return;
  for (const attachment of attachments) attachment.detach();
  connected = feed;
  if (feed) for (const attachment of attachments) attachment.attach(feed.store);
}

/** Passes a "Retry" to the connected feed. */
export function requestFeedRetry(): void {
  connected?.retry();
}

function mappedError(error: TopicError | null): ListenerError {
  const code =
    error?.code === 'forbidden' ? 'permission-denied' : error?.code === 'internal' ? 'internal' : 'unavailable';
  return {code, message: error?.message ? error.message : FEED_READ_FAILED};
}

type ErrorCallback = ((error: ListenerError) => void) | undefined;

/** The common life of a listener: waiting for a feed, attaching, detaching, stopping. */
function register(attachment: Attachment, error: ErrorCallback): () => void {
  attachments.add(attachment);
  let waiting: ReturnType<typeof setTimeout> | undefined;
  if (connected) attachment.attach(connected.store);
  else {
    // A feed set within this task is in time; after that the listener says so once, and still
    // attaches to a feed set later.
    waiting = setTimeout(() => {
      waiting = undefined;
      if (!connected && attachments.has(attachment)) error?.({code: 'unavailable', message: NOT_CONNECTED});
    }, 0);
  }
  return () => {
    if (waiting !== undefined) clearTimeout(waiting);
    if (!attachments.delete(attachment)) return;
    attachment.detach();
  };
}

/** What a view says before any documents are read: an error to report, or nothing to say yet. */
function reportOf(
  view: TopicView,
  collection: string,
  state: {lastError: TopicError | null; gapReported: boolean},
  error: ErrorCallback,
): 'report' | 'wait' | 'read' {
  if (view.status === 'error') {
    if (view.error !== state.lastError) {
      state.lastError = view.error;
      error?.(mappedError(view.error));
    }
    return 'report';
  }
  state.lastError = null;
  if (view.status === 'cold') return 'wait';
  const top = topLevelOf(collection);
  const gap = view.gaps.includes(top) && ![...view.docs.keys()].some((path) => topLevelOf(path) === top);
  if (!gap) {
    state.gapReported = false;
    return 'read';
  }
  if (!state.gapReported) {
    state.gapReported = true;
    error?.({code: 'unavailable', message: COLLECTION_GAP});
  }
  return 'report';
}

const unwatchable = (error: ErrorCallback) => {
  error?.({code: 'unavailable', message: NOT_CONNECTED});
  return () => {};
};

/** Watches one document; answers the function that stops watching. */
export function onFeedSnapshot(
  path: string,
  next: (snapshot: DocumentSnapshot) => void,
  error?: (error: ListenerError) => void,
  options: ListenOptions = {},
): () => void {
  const candidates = options.topic ? [options.topic] : topicsForPath(path);
  if (candidates.length === 0) return unwatchable(error);
  const params = options.params ?? subscriptionParams(path);
  let store: FeedStore | null = null;
  let held: Topic | null = null;
  let release: () => void = () => {};
  let stops: (() => void)[] = [];
  let delivered: {data: JsonRecord | undefined} | null = null;
  const state = {lastError: null as TopicError | null, gapReported: false};

  const holdFirstShared = (on: FeedStore) => {
    const wanted = candidates.find((topic) => on.isHeld(topic)) ?? (candidates.at(-1) as Topic);
    if (wanted === held) return;
    // Take the new hold before letting the old go, so a topic both share is never dropped between.
    const releaseOld = release;
    held = wanted;
    release = on.retain(wanted, params);
    releaseOld();
  };

  const evaluate = () => {
    if (!store) return;
    holdFirstShared(store);
    const views = candidates.map((topic) => (store as FeedStore).view(topic));
    const holds = (view: TopicView) => view.docs.has(path);
    const read =
      views.find((view) => view.status === 'live' && holds(view)) ?? views.find(holds) ?? store.view(held as Topic);
    if (reportOf(read, path, state, error) !== 'read') return;
    const data = read.docs.get(path);
    if (delivered && delivered.data === data) return;
    delivered = {data};
    next(documentSnapshot(path, data));
  };

  return register(
    {
      attach(on) {
        store = on;
        holdFirstShared(on);
        stops = candidates.map((topic) => on.listen(topic, evaluate));
        evaluate();
      },
      detach() {
        for (const stop of stops.splice(0)) stop();
        release();
        release = () => {};
        store = null;
        held = null;
        delivered = null;
        state.lastError = null;
        state.gapReported = false;
      },
    },
    error,
  );
}

/** Watches the documents of one query; answers the function that stops watching. */
export function onFeedQuerySnapshot(
  query: Query,
  next: (snapshot: QuerySnapshot) => void,
  error?: (error: ListenerError) => void,
  options: ListenOptions = {},
): () => void {
  const candidates = options.topic ? [options.topic] : topicsForPath(query.collection);
  if (candidates.length === 0) return unwatchable(error);
  const params = options.params ?? subscriptionParams(query.collection, query.where);
  const top = topLevelOf(query.collection);
  let stops: (() => void)[] = [];
  let delivered: {paths: string[]; data: JsonRecord[]; partial: boolean} | null = null;
  const state = {lastError: null as TopicError | null, gapReported: false};

  const evaluate = (view: TopicView) => {
    if (reportOf(view, query.collection, state, error) !== 'read') return;
    const partial = view.gaps.includes(top);
    const found = evaluateQuery(
      query,
      [...view.docs].map(([path, data]) => ({path, data})),
    );
    const paths = found.map((doc) => doc.path);
    const data = found.map((doc) => doc.data);
    if (
      delivered &&
      delivered.partial === partial &&
      delivered.paths.length === paths.length &&
      delivered.paths.every((path, i) => path === paths[i] && delivered?.data[i] === data[i])
    ) {
      return;
    }
    delivered = {paths, data, partial};
    next(
      querySnapshot(
        found.map((doc) => documentSnapshot(doc.path, doc.data)),
        partial,
      ),
    );
  };

  return register(
    {
      attach(on) {
        const held = candidates.find((topic) => on.isHeld(topic)) ?? (candidates.at(-1) as Topic);
        stops = [on.retain(held, params), on.listen(held, evaluate)];
        evaluate(on.view(held));
      },
      detach() {
        for (const stop of stops.splice(0).reverse()) stop();
        delivered = null;
        state.lastError = null;
        state.gapReported = false;
      },
    },
    error,
  );
}
