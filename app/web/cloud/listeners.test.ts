import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import type {JsonRecord} from '../base/json';
import {FeedStore} from './feed/feed_store';
import type {ServerFrame} from './feed/frames';
import {
  COLLECTION_GAP,
  type ListenerError,
  NOT_CONNECTED,
  onFeedSnapshot as onDocument,
  onFeedQuerySnapshot as onQuery,
  requestFeedRetry,
  setListenerFeed,
} from './listeners';
import type {DocumentSnapshot, QuerySnapshot} from './snapshots';

function connect() {
  const subs: string[] = [];
  const store = new FeedStore({
    subscribe: (topic, _since, params) => subs.push(params ? `sub ${topic} ${JSON.stringify(params)}` : `sub ${topic}`),
    unsubscribe: (topic) => subs.push(`unsub ${topic}`),
  });
  const retry = vi.fn();
  setListenerFeed({store, retry});
  const snapshot = (topic: string, docs: Record<string, JsonRecord | null>, more: object = {}) =>
    store.apply({
      t: 'snapshot',
      topic,
      epoch: 'e1',
      seq: 1,
      docs: Object.entries(docs).map(([path, data]) => ({path, data})),
      parts: 1,
      part: 1,
      partial: [],
      ...more,
    } as ServerFrame);
  const live = (topic: string, seq = 1) => store.apply({t: 'topic_ready', topic, epoch: 'e1', seq});
  const patch = (topic: string, seq: number, ops: Record<string, JsonRecord | null>) =>
    store.apply({t: 'patch', topic, epoch: 'e1', seq, ops: Object.entries(ops).map(([path, data]) => ({path, data}))});
  return {store, subs, retry, snapshot, live, patch};
}

function record() {
  const seen: (DocumentSnapshot | QuerySnapshot | ListenerError)[] = [];
  return {
    seen,
    next: (snapshot: DocumentSnapshot | QuerySnapshot) => seen.push(snapshot),
    error: (error: ListenerError) => seen.push(error),
  };
}

const dataOf = (seen: unknown) => (seen as DocumentSnapshot).data();

// Every listener a test makes is stopped after it, so none moves on to the next test's feed.
const made: (() => void)[] = [];
const onFeedSnapshot = (...args: Parameters<typeof onDocument>) => keep(onDocument(...args));
const onFeedQuerySnapshot = (...args: Parameters<typeof onQuery>) => keep(onQuery(...args));
function keep(stop: () => void): () => void {
  made.push(stop);
  return stop;
}

afterEach(() => {
  for (const stop of made.splice(0)) stop();
  setListenerFeed(null);
});

describe('a document listener', () => {
  it('holds the last candidate topic, listens to all, and reads the one that is live and holds the document', () => {
    const {subs, snapshot} = connect();
    const {seen, next, error} = record();
    onFeedSnapshot('vehicles/v1', next, error);
    expect(subs).toEqual(['sub user']);
    snapshot('user', {'vehicles/v1': {name: 'from user'}});
    expect(dataOf(seen[0])).toEqual({name: 'from user'});
    expect((seen[0] as DocumentSnapshot).id).toBe('v1');
    expect((seen[0] as DocumentSnapshot).ref.path).toBe('vehicles/v1');
  });

  it('prefers a candidate another listener holds already, and the live view that has the document', () => {
    const {store, subs, snapshot, live} = connect();
    const release = store.retain('vessel:v1');
    const {seen, next} = record();
    onFeedSnapshot('vehicles/v1', next);
    expect(subs).toEqual(['sub vessel:v1']);
    snapshot('vessel:v1', {'vehicles/v1': {name: 'vessel, cached'}});
    store.retain('user');
    snapshot('user', {'vehicles/v1': {name: 'user'}});
    live('user');
    expect(seen.map(dataOf)).toEqual([{name: 'vessel, cached'}, {name: 'user'}]);
    release();
  });

  it('delivers only when the data object changed, the first time also for a missing document', () => {
    const {store, snapshot, patch} = connect();
    store.retain('user');
    const {seen, next} = record();
    onFeedSnapshot('users/ann', next);
    snapshot('user', {'users/bob': {}});
    expect(seen).toHaveLength(1);
    expect((seen[0] as DocumentSnapshot).exists()).toBe(false);
    patch('user', 2, {'users/bob': {n: 2}});
    expect(seen).toHaveLength(1);
    patch('user', 3, {'users/ann': {n: 3}});
    expect(seen.map(dataOf)).toEqual([undefined, {n: 3}]);
  });

  it('reports a refusal as permission-denied and other errors with their mapping', () => {
    const {store} = connect();
    const {seen, next, error} = record();
    onFeedSnapshot('users/ann', next, error);
    const fail = (code: string, message = '') => store.apply({t: 'error', topic: 'user', code, message});
    fail('forbidden', 'Not yours.');
    fail('internal');
    fail('exploded', 'boom');
    expect(seen).toEqual([
      {code: 'permission-denied', message: 'Not yours.'},
      {code: 'internal', message: 'The feed could not read this.'},
      {code: 'unavailable', message: 'boom'},
    ]);
  });

  it('reports a gap in its collection once, until documents of the collection arrive', () => {
    const {snapshot, patch} = connect();
    const {seen, next, error} = record();
    onFeedSnapshot('vehicles/v9', next, error);
    snapshot('user', {'users/ann': {}}, {partial: ['vehicles']});
    patch('user', 2, {'users/ann': {n: 2}});
    expect(seen).toEqual([{code: 'unavailable', message: COLLECTION_GAP}]);
    patch('user', 3, {'vehicles/v2': {}});
    expect(seen).toHaveLength(2);
    expect((seen[1] as DocumentSnapshot).exists()).toBe(false);
  });

  it('on two listeners delivers the same data to both, and removing one leaves the other live', () => {
    const {snapshot, patch, subs} = connect();
    const a = record();
    const b = record();
    const stopA = onFeedSnapshot('users/ann', a.next);
    onFeedSnapshot('users/ann', b.next);
    snapshot('user', {'users/ann': {n: 1}});
    expect(dataOf(a.seen[0])).toBe(dataOf(b.seen[0]));
    stopA();
    patch('user', 2, {'users/ann': {n: 2}});
    expect(a.seen).toHaveLength(1);
    expect(b.seen.map(dataOf)).toEqual([{n: 1}, {n: 2}]);
    expect(subs).toEqual(['sub user']);
  });

  it('sends the parameters its path implies', () => {
    const {subs} = connect();
    onFeedSnapshot('vehicles/v1/alarmEpisodes/ep1', () => {});
    onFeedSnapshot('invites/i1', () => {});
    expect(subs).toEqual(['sub vessel:v1 {"episodes":["ep1"]}', 'sub user {"inviteId":"i1"}']);
  });
});

describe('a path that no topic carries', () => {
  it('reports unavailable at once and does nothing more', () => {
    const {subs} = connect();
    const {seen, next, error} = record();
    const stop = onFeedSnapshot('tickets/t1', next, error);
    onFeedQuerySnapshot({collection: 'tickets'}, next, error);
    expect(seen).toEqual([
      {code: 'unavailable', message: NOT_CONNECTED},
      {code: 'unavailable', message: NOT_CONNECTED},
    ]);
    stop();
    expect(subs).toEqual([]);
  });
});

describe('without a feed', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('says once at the end of the task that the feed is not connected, and attaches when one is set', () => {
    const {seen, next, error} = record();
    onFeedSnapshot('users/ann', next, error);
    expect(seen).toEqual([]);
    vi.advanceTimersByTime(0);
    expect(seen).toEqual([{code: 'unavailable', message: NOT_CONNECTED}]);
    const {snapshot, subs} = connect();
    snapshot('user', {'users/ann': {n: 1}});
    expect(subs).toEqual(['sub user']);
    expect(dataOf(seen[1])).toEqual({n: 1});
  });

  it('says nothing when a feed is set within the same task', () => {
    const {seen, next, error} = record();
    onFeedSnapshot('users/ann', next, error);
    connect();
    vi.advanceTimersByTime(0);
    expect(seen).toEqual([]);
  });

  it('moves listeners to a new feed with their callbacks, and passes a retry on', () => {
    const first = connect();
    const {seen, next} = record();
    onFeedSnapshot('users/ann', next);
    first.snapshot('user', {'users/ann': {n: 1}});
    const second = connect();
    expect(first.subs).toEqual(['sub user', 'unsub user']);
    second.snapshot('user', {'users/ann': {n: 2}});
    expect(seen.map(dataOf)).toEqual([{n: 1}, {n: 2}]);
    requestFeedRetry();
    expect(second.retry).toHaveBeenCalledOnce();
    expect(first.retry).not.toHaveBeenCalled();
  });
});

describe('a query listener', () => {
  const ids = (seen: unknown) => (seen as QuerySnapshot).docs.map((d) => d.id);

  it('evaluates the query over its topic and delivers only when paths, data or partial changed', () => {
    const {snapshot, patch} = connect();
    const {seen, next} = record();
    onFeedQuerySnapshot(
      {
        collection: 'vehicles',
        where: [{field: 'allowedUsers', op: 'array-contains', value: 'ann'}],
        orderBy: {field: 'name'},
      },
      next,
    );
    snapshot('user', {
      'vehicles/v1': {name: 'Tern', allowedUsers: ['ann']},
      'vehicles/v2': {name: 'Auk', allowedUsers: ['ann']},
      'vehicles/v3': {name: 'Bob’s', allowedUsers: ['bob']},
      'users/ann': {},
    });
    expect(ids(seen[0])).toEqual(['v2', 'v1']);
    expect((seen[0] as QuerySnapshot).partial).toBe(false);
    patch('user', 2, {'users/ann': {n: 1}, 'vehicles/v3': {name: 'Other', allowedUsers: ['bob']}});
    expect(seen).toHaveLength(1);
    patch('user', 3, {'vehicles/v9': {name: 'Zephyr', allowedUsers: ['ann']}});
    expect(ids(seen[1])).toEqual(['v2', 'v1', 'v9']);
    snapshot('user', {'vehicles/v2': {name: 'Auk', allowedUsers: ['ann']}}, {seq: 4, partial: ['vehicles']});
    expect(ids(seen[2])).toEqual(['v2', 'v1', 'v9']);
    expect((seen[2] as QuerySnapshot).partial).toBe(true);
  });

  it('reports a gap when its top-level collection came incomplete and empty', () => {
    const {snapshot} = connect();
    const {seen, next, error} = record();
    onFeedQuerySnapshot({collection: 'vehicles/v1/voyages'}, next, error);
    snapshot('vessel:v1', {'users/x': {}}, {partial: ['vehicles']});
    expect(seen).toEqual([{code: 'unavailable', message: COLLECTION_GAP}]);
  });

  it('listens to the held topic only, sending the parameters of its where clause', () => {
    const {subs} = connect();
    onFeedQuerySnapshot({collection: 'marinas/m1/stays', where: [{field: 'vid', op: '==', value: 'v1'}]}, () => {});
    expect(subs).toEqual(['sub place:marina:m1 {"vid":"v1"}']);
  });
});
