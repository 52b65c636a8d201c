import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {memoryStore} from '../../testing/memory_storage';
import {FeedCache} from './feed_cache';
import {FeedStore, type TopicView} from './feed_store';
import type {Position, ServerFrame} from './frames';

interface Sent {
  t: 'sub' | 'unsub';
  topic: string;
  since?: Position;
  params?: unknown;
}

function harness(cache: FeedCache | null = null) {
  const sent: Sent[] = [];
  const store = new FeedStore(
    {
      subscribe: (topic, since, params) => {
        const frame: Sent = {t: 'sub', topic};
        if (since) frame.since = since;
        if (params) frame.params = params;
        sent.push(frame);
      },
      unsubscribe: (topic) => sent.push({t: 'unsub', topic}),
    },
    {cache},
  );
  const views: TopicView[] = [];
  return {store, sent, views, watch: (topic: string) => store.listen(topic, (view) => views.push(view))};
}

const snapshot = (
  docs: [string, object | null][],
  more: Partial<ServerFrame & {t: 'snapshot'}> = {},
): ServerFrame & {t: 'snapshot'} => ({
  t: 'snapshot',
  topic: 'user',
  epoch: 'e1',
  seq: 1,
  docs: docs.map(([path, data]) => ({path, data}) as {path: string; data: never}),
  parts: 1,
  part: 1,
  partial: [],
  ...more,
});
const patch = (seq: number, ops: [string, object | null][], epoch = 'e1'): ServerFrame => ({
  t: 'patch',
  topic: 'user',
  epoch,
  seq,
  ops: ops.map(([path, data]) => ({path, data}) as {path: string; data: never}),
});
const ready = (seq: number, epoch = 'e1'): ServerFrame => ({t: 'topic_ready', topic: 'user', epoch, seq});
const paths = (view: TopicView | undefined) => [...(view?.docs.keys() ?? [])];

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('holding a topic', () => {
  it('subscribes on the first hold, again when the merged parameters change, and unsubscribes on the last release', () => {
    const {store, sent} = harness();
    const a = store.retain('place:marina:m1', {events: ['e2']});
    const b = store.retain('place:marina:m1', {events: ['e1']});
    const c = store.retain('place:marina:m1', {events: ['e2']});
    c();
    b();
    a();
    expect(sent).toEqual([
      {t: 'sub', topic: 'place:marina:m1', params: {events: ['e2']}},
      {t: 'sub', topic: 'place:marina:m1', params: {events: ['e1', 'e2']}},
      {t: 'sub', topic: 'place:marina:m1', params: {events: ['e2']}},
      {t: 'unsub', topic: 'place:marina:m1'},
    ]);
    expect(store.isHeld('place:marina:m1')).toBe(false);
  });

  it('answers the held topics with their positions for a new connection', () => {
    const {store} = harness();
    store.retain('user');
    store.retain('vessel:v1', {episodes: ['a']});
    store.apply(snapshot([], {seq: 4}));
    expect(store.held()).toEqual([
      {topic: 'user', since: {epoch: 'e1', seq: 4}, params: undefined},
      {topic: 'vessel:v1', since: undefined, params: {episodes: ['a']}},
    ]);
  });
});

describe('applying frames', () => {
  it('gathers a snapshot in parts and applies it once, in part order, whatever order the parts came in', () => {
    const {store, views, watch} = harness();
    store.retain('user');
    watch('user');
    const parts = 3;
    store.apply(snapshot([['users/ann', {n: 1}]], {parts, part: 1}));
    store.apply(snapshot([['vehicles/v3', {n: 3}]], {parts, part: 3}));
    expect(views).toEqual([]);
    store.apply(snapshot([['vehicles/v2', {n: 2}]], {parts, part: 2}));
    expect(views).toHaveLength(1);
    expect(paths(views[0])).toEqual(['users/ann', 'vehicles/v2', 'vehicles/v3']);
    expect(views[0]).toMatchObject({status: 'cached', epoch: 'e1', seq: 1, version: 1});
  });

  it('starts gathering anew when a part of another position arrives', () => {
    const {store, views, watch} = harness();
    store.retain('user');
    watch('user');
    store.apply(snapshot([['users/old', {}]], {parts: 2, part: 1}));
    store.apply(snapshot([['users/a', {}]], {parts: 2, part: 1, seq: 2}));
    store.apply(snapshot([['users/b', {}]], {parts: 2, part: 2, seq: 2}));
    expect(views.map(paths)).toEqual([['users/a', 'users/b']]);
  });

  it('keeps, of what it held, only the collections the cloud left incomplete', () => {
    const {store, views, watch} = harness();
    store.retain('user');
    watch('user');
    store.apply(
      snapshot([
        ['users/ann', {a: 1}],
        ['vehicles/v1', {name: 'Owl'}],
        ['vehicles/v2', {name: 'Tern'}],
      ]),
    );
    store.apply(
      snapshot(
        [
          ['users/ann', {a: 2}],
          ['vehicles/v2', null],
          ['invites/i1', {}],
        ],
        {seq: 5, partial: ['vehicles']},
      ),
    );
    const view = views.at(-1) as TopicView;
    expect(paths(view).sort()).toEqual(['invites/i1', 'users/ann', 'vehicles/v1']);
    expect(view.gaps).toEqual(['vehicles']);
    expect(view.docs.get('users/ann')).toEqual({a: 2});
  });

  it('applies patches in order, ignores one not newer than what it holds, and takes the seq', () => {
    const {store, views, watch} = harness();
    store.retain('user');
    watch('user');
    store.apply(snapshot([['users/ann', {a: 1}]], {seq: 3}));
    store.apply(patch(3, [['users/ann', {a: 'stale'}]]));
    store.apply(patch(2, [['users/ann', {a: 'older'}]]));
    expect(views).toHaveLength(1);
    store.apply(
      patch(5, [
        ['users/ann', null],
        ['users/ann', {a: 5}],
        ['vehicles/v1', {}],
      ]),
    );
    expect(views.at(-1)).toMatchObject({seq: 5, version: 2});
    expect(views.at(-1)?.docs.get('users/ann')).toEqual({a: 5});
    store.apply(patch(6, [['vehicles/v1', null]]));
    expect(paths(views.at(-1))).toEqual(['users/ann']);
  });

  it('re-subscribes on a patch before any snapshot, and drops everything on a patch of another epoch', () => {
    const {store, sent, views, watch} = harness();
    store.retain('user');
    watch('user');
    store.apply(patch(1, [['users/ann', {}]]));
    expect(views).toEqual([]);
    store.apply(snapshot([['users/ann', {}]], {seq: 2, partial: ['vehicles']}));
    store.apply(patch(1, [['users/bob', {}]], 'e2'));
    expect(views.at(-1)).toMatchObject({status: 'cold', epoch: null, seq: 0, gaps: []});
    expect(paths(views.at(-1))).toEqual([]);
    expect(sent.filter((f) => f.t === 'sub')).toEqual([
      {t: 'sub', topic: 'user'},
      {t: 'sub', topic: 'user'},
      {t: 'sub', topic: 'user'},
    ]);
  });

  it('goes live on its ready, keeping the larger seq, and re-subscribes on a ready of another epoch', () => {
    const {store, sent, views, watch} = harness();
    store.retain('user');
    watch('user');
    store.apply(snapshot([], {seq: 7}));
    store.apply(ready(4));
    expect(views.at(-1)).toMatchObject({status: 'live', seq: 7});
    store.apply(ready(9));
    expect(views.at(-1)).toMatchObject({status: 'live', seq: 9});
    sent.length = 0;
    store.apply(ready(9, 'e0'));
    expect(sent).toEqual([{t: 'sub', topic: 'user'}]);
    store.connectionLost();
    expect(views.at(-1)).toMatchObject({status: 'cached', seq: 9});
  });

  it('ignores frames of a topic nobody watches', () => {
    const {store, views, watch} = harness();
    watch('user');
    store.apply({...patch(1, [['vehicles/v1', {}]]), topic: 'vessel:v1'} as ServerFrame);
    store.apply(snapshot([['vehicles/v1', {}]], {topic: 'vessel:v1'}));
    expect(views).toEqual([]);
    expect(store.view('vessel:v1')).toMatchObject({status: 'cold', version: 0});
  });

  it('on a refusal drops the documents; on another error keeps them', () => {
    const {store, views, watch} = harness();
    store.retain('user');
    watch('user');
    store.apply(snapshot([['users/ann', {}]]));
    store.apply({t: 'error', topic: 'user', code: 'unavailable', message: 'later'});
    expect(views.at(-1)).toMatchObject({status: 'error', epoch: 'e1', error: {code: 'unavailable', message: 'later'}});
    expect(paths(views.at(-1))).toEqual(['users/ann']);
    store.apply({t: 'error', topic: 'user', code: 'forbidden', message: 'no'});
    expect(views.at(-1)).toMatchObject({status: 'error', epoch: null, error: {code: 'forbidden', message: 'no'}});
    expect(paths(views.at(-1))).toEqual([]);
  });
});

describe('re-subscribing on fake time', () => {
  const subs = (sent: Sent[]) => sent.filter((f) => f.t === 'sub').length;

  it('re-subscribes a topic with gaps after 30 s, doubling while the gaps stay, and stops when they close', () => {
    const {store, sent} = harness();
    store.retain('user');
    const partial = () => store.apply(snapshot([], {partial: ['vehicles']}));
    partial();
    const at: number[] = [];
    for (let i = 0; i < 3; i++) {
      const before = subs(sent);
      let waited = 0;
      while (subs(sent) === before) {
        vi.advanceTimersByTime(1000);
        waited += 1000;
      }
      at.push(waited);
      partial();
    }
    expect(at).toEqual([30000, 60000, 120000]);
    store.apply(snapshot([]));
    const before = subs(sent);
    vi.advanceTimersByTime(20 * 60 * 1000);
    expect(subs(sent)).toBe(before);
    // Once closed, a new gap waits the first delay again.
    partial();
    vi.advanceTimersByTime(30000);
    expect(subs(sent)).toBe(before + 1);
  });

  it('re-subscribes after an internal error, 2 s doubling, until a snapshot or ready clears it', () => {
    const {store, sent} = harness();
    store.retain('user');
    store.apply(snapshot([]));
    const fail = () => store.apply({t: 'error', topic: 'user', code: 'internal', message: ''});
    fail();
    vi.advanceTimersByTime(1999);
    expect(subs(sent)).toBe(1);
    vi.advanceTimersByTime(1);
    expect(subs(sent)).toBe(2);
    fail();
    vi.advanceTimersByTime(3999);
    expect(subs(sent)).toBe(2);
    vi.advanceTimersByTime(1);
    expect(subs(sent)).toBe(3);
    fail();
    store.apply(ready(1));
    vi.advanceTimersByTime(20 * 60 * 1000);
    expect(subs(sent)).toBe(3);
  });

  it('never re-subscribes on other errors, and forgets its waits when released', () => {
    const {store, sent} = harness();
    const release = store.retain('user');
    store.apply({t: 'error', topic: 'user', code: 'unavailable', message: ''});
    store.apply(snapshot([], {partial: ['vehicles']}));
    release();
    vi.advanceTimersByTime(20 * 60 * 1000);
    expect(sent).toEqual([
      {t: 'sub', topic: 'user'},
      {t: 'unsub', topic: 'user'},
    ]);
  });

  it('re-subscribes the topics in trouble at once on request', () => {
    const {store, sent} = harness();
    store.retain('user');
    store.retain('vessel:v1');
    store.retain('vessel:v2');
    store.apply(snapshot([], {partial: ['vehicles']}));
    store.apply({t: 'error', topic: 'vessel:v1', code: 'internal', message: ''});
    sent.length = 0;
    store.resubscribeTroubled();
    expect(sent.map((f) => f.topic)).toEqual(['user', 'vessel:v1']);
    vi.advanceTimersByTime(20 * 60 * 1000);
    expect(sent).toHaveLength(2);
  });
});

describe('the cache', () => {
  it('seeds a topic held anew from the cache and subscribes from its position', () => {
    const {store: kv} = memoryStore();
    const cache = new FeedCache('ann', kv);
    cache.save('user', {epoch: 'e7', seq: 12, docs: [{path: 'vehicles/v1', data: {name: 'Owl'}}]});
    const {store, sent} = harness(cache);
    store.retain('user');
    expect(store.view('user')).toMatchObject({status: 'cached', epoch: 'e7', seq: 12});
    expect(store.view('user').docs.get('vehicles/v1')).toEqual({name: 'Owl'});
    expect(sent).toEqual([{t: 'sub', topic: 'user', since: {epoch: 'e7', seq: 12}}]);
  });

  it('saves a live topic 2 s after its last change, keeps the last live state when the connection goes, and saves at once on release', () => {
    const {store: kv} = memoryStore();
    const cache = new FeedCache('ann', kv);
    const {store} = harness(cache);
    const release = store.retain('user');
    store.apply(snapshot([['users/ann', {a: 1}]]));
    store.apply(ready(1));
    vi.advanceTimersByTime(1000);
    store.apply(patch(2, [['users/ann', {a: 2}]]));
    vi.advanceTimersByTime(1999);
    expect(cache.load('user')).toBeNull();
    store.connectionLost();
    vi.advanceTimersByTime(1);
    expect(cache.load('user')).toEqual({epoch: 'e1', seq: 2, docs: [{path: 'users/ann', data: {a: 2}}]});

    store.apply(ready(2));
    store.apply(patch(3, [['users/ann', {a: 3}]]));
    release();
    expect(cache.load('user')?.seq).toBe(3);
  });

  it('does not save what is not live, and nothing after it was disposed of', () => {
    const {store: kv} = memoryStore();
    const cache = new FeedCache('ann', kv);
    const {store} = harness(cache);
    store.retain('user');
    store.apply(snapshot([['users/ann', {}]]));
    vi.advanceTimersByTime(5000);
    expect(cache.load('user')).toBeNull();
    store.apply(ready(1));
    store.dispose();
    vi.advanceTimersByTime(5000);
    expect(cache.load('user')).toBeNull();
  });
});
