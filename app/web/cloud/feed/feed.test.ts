import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {Feed, type FeedSocketHandlers, type FeedStatus} from './feed';

interface Opened {
  via: 'websocket' | 'event-stream';
  url: string;
  protocols: string[];
  at: number;
  handlers: FeedSocketHandlers;
  sent: string[];
  closedWith: [number, string] | null;
}

/** A feed over scripted transports: the test plays the cloud's side of each opened socket. */
function harness(options: {token?: () => string | null; random?: () => number} = {}) {
  const opened: Opened[] = [];
  const tokenAsks: boolean[] = [];
  const transport = (via: Opened['via']) => (url: string, protocols: string[], handlers: FeedSocketHandlers) => {
    const socket: Opened = {via, url, protocols, at: Date.now(), handlers, sent: [], closedWith: null};
    opened.push(socket);
    return {
      send: (text: string) => socket.sent.push(text),
      close: (code: number, reason: string) => {
        socket.closedWith = [code, reason];
      },
    };
  };
  const feed = new Feed({
    url: 'ws://127.0.0.1:1/api/feed?v=1',
    getIdToken: async (force) => {
      tokenAsks.push(force);
      return options.token ? options.token() : 'token-ann';
    },
    clientId: 'client-1',
    appVersion: '1.0.119',
    transport: transport('websocket'),
    fallback: transport('event-stream'),
    random: options.random ?? (() => 0.5),
  });
  const statuses: FeedStatus[] = [];
  feed.subscribeStatus((status) => statuses.push(status));
  const last = () => opened.at(-1) as Opened;
  const say = (frame: unknown, socket = last()) => socket.handlers.message(JSON.stringify(frame));
  const settle = () => vi.advanceTimersByTimeAsync(0);
  /** Moves time on until the feed opens its next socket. */
  const nextOpen = async () => {
    const before = opened.length;
    while (opened.length === before) await vi.advanceTimersByTimeAsync(10);
  };
  /** Starts (or waits for the next open) and answers the connection's ready. */
  const ready = async () => {
    await settle();
    say({t: 'ready', uid: 'ann'});
  };
  return {feed, opened, tokenAsks, statuses, last, say, settle, ready, nextOpen};
}

beforeEach(() => vi.useFakeTimers({now: 1_700_000_000_000}));
afterEach(() => vi.useRealTimers());

describe('connecting', () => {
  it('offers the feed protocol and the ID token as subprotocols, and subscribes the held topics once ready', async () => {
    const {feed, opened, statuses, ready, last} = harness();
    feed.store.retain('user');
    feed.store.retain('vessel:v1', {episodes: ['a']});
    feed.start();
    expect(feed.status).toBe('connecting');
    await ready();
    expect(opened.map((o) => [o.via, o.url, o.protocols])).toEqual([
      ['websocket', 'ws://127.0.0.1:1/api/feed?v=1', ['sw.feed.v1', 'sw.token.token-ann']],
    ]);
    expect(statuses).toEqual(['connecting', 'ready']);
    expect(last().sent.map((t) => JSON.parse(t))).toEqual([
      {t: 'sub', topic: 'user'},
      {t: 'sub', topic: 'vessel:v1', params: {episodes: ['a']}},
    ]);
    // Held later, sent at once; released, unsubscribed.
    const release = feed.store.retain('thread:t1');
    release();
    expect(last().sent.slice(2)).toEqual(['{"t":"sub","topic":"thread:t1"}', '{"t":"unsub","topic":"thread:t1"}']);
  });

  it('sends nothing before the ready frame, and ignores frames that fail the checks', async () => {
    const {feed, last, settle, say} = harness();
    feed.store.retain('user');
    feed.start();
    await settle();
    say({t: 'ready', topic: 'user'});
    last().handlers.message('not json');
    expect(feed.status).toBe('connecting');
    expect(last().sent).toEqual([]);
  });

  it('closes a connection that is not ready within 15 s', async () => {
    const {feed, last, settle, opened} = harness();
    feed.start();
    await settle();
    await vi.advanceTimersByTimeAsync(14999);
    expect(last().closedWith).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(last().closedWith).toEqual([1000, 'no ready']);
    expect(feed.status).toBe('backoff');
    expect(opened).toHaveLength(1);
  });

  it('without a token closes as an auth failure and asks for a fresh token next time', async () => {
    let token: string | null = null;
    const {feed, opened, tokenAsks, settle} = harness({token: () => token});
    feed.start();
    await settle();
    expect(opened).toHaveLength(0);
    expect(feed.status).toBe('backoff');
    token = 'token-ann';
    await vi.advanceTimersByTimeAsync(1000);
    expect(opened).toHaveLength(1);
    expect(tokenAsks).toEqual([false, true]);
  });

  it('after 4401 gets a fresh token; after another close a cached one', async () => {
    const {feed, tokenAsks, ready, last} = harness();
    feed.start();
    await ready();
    last().handlers.close(4401, 'bad token');
    await vi.advanceTimersByTimeAsync(1000);
    await ready();
    last().handlers.close(1006, '');
    await vi.advanceTimersByTimeAsync(2000);
    expect(tokenAsks).toEqual([false, true, false]);
  });
});

describe('closes and back-off', () => {
  it('stops for good on 4403: nothing for two minutes, nor after', async () => {
    const {feed, opened, ready, last} = harness();
    feed.start();
    await ready();
    last().handlers.close(4403, 'disabled');
    expect(feed.status).toBe('stopped');
    await vi.advanceTimersByTimeAsync(2 * 60 * 1000);
    feed.retryNow();
    feed.online();
    feed.setHidden(false);
    await vi.advanceTimersByTimeAsync(60 * 60 * 1000);
    expect(opened).toHaveLength(1);
  });

  it.each([4409, 4429, 1006, 1000])('reconnects after %i with waits within the jitter of the table', async (code) => {
    const {feed, opened, settle, last} = harness({random: Math.random});
    feed.start();
    await settle();
    const gaps: number[] = [];
    for (let i = 0; i < 7; i++) {
      const closedAt = Date.now();
      last().handlers.close(code, '');
      const before = opened.length;
      while (opened.length === before) await vi.advanceTimersByTimeAsync(10);
      gaps.push(last().at - closedAt);
    }
    const bases = [1000, 2000, 4000, 8000, 16000, 30000, 30000];
    gaps.forEach((gap, i) => {
      expect(gap).toBeGreaterThanOrEqual((bases[i] as number) * 0.7);
      expect(gap).toBeLessThanOrEqual((bases[i] as number) * 1.3 + 10);
    });
  });

  it('waits 500 ms before the factor after a restart close', async () => {
    const {feed, opened, ready, last} = harness({random: () => 0});
    feed.start();
    await ready();
    last().handlers.close(1012, 'restarting');
    await vi.advanceTimersByTimeAsync(349);
    expect(opened).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(opened).toHaveLength(2);
  });

  it('starts the waits over after a connection that stayed ready for more than a minute', async () => {
    const {feed, opened, ready, last, settle, nextOpen} = harness({random: () => 0});
    feed.start();
    await settle();
    for (let i = 0; i < 3; i++) {
      last().handlers.close(1006, '');
      await nextOpen();
    }
    await ready();
    await vi.advanceTimersByTimeAsync(30000);
    last().handlers.message('{"t":"pong"}');
    await vi.advanceTimersByTimeAsync(30001);
    expect(feed.status).toBe('ready');
    const count = opened.length;
    last().handlers.close(1006, '');
    await vi.advanceTimersByTimeAsync(700);
    expect(opened).toHaveLength(count + 1);
  });

  it('after three failed opens uses the event stream, and stays on it after a success', async () => {
    const {feed, opened, settle, ready, last, nextOpen} = harness({random: () => 0});
    feed.start();
    await settle();
    for (let i = 0; i < 3; i++) {
      last().handlers.close(1006, '');
      await nextOpen();
    }
    expect(opened.map((o) => o.via)).toEqual(['websocket', 'websocket', 'websocket', 'event-stream']);
    await ready();
    expect(feed.status).toBe('ready');
    last().handlers.close(1000, '');
    await nextOpen();
    expect(opened.map((o) => o.via).slice(4)).toEqual(['event-stream']);
    expect(feed.onFallback).toBe(true);
  });

  it('ignores what an old socket says after a newer attempt began', async () => {
    const {feed, opened, ready, last, say} = harness();
    feed.start();
    await ready();
    const old = last();
    old.handlers.close(1006, '');
    await vi.advanceTimersByTimeAsync(1300);
    expect(opened).toHaveLength(2);
    old.handlers.close(4403, '');
    say({t: 'ready'}, old);
    expect(feed.status).toBe('connecting');
  });
});

describe('keeping alive', () => {
  it('pings every 30 s and closes when nothing at all arrived for 60 s; any valid frame counts as a pong', async () => {
    const {feed, ready, last, say} = harness();
    feed.start();
    await ready();
    await vi.advanceTimersByTimeAsync(30000);
    expect(last().sent).toEqual(['{"t":"ping"}']);
    await vi.advanceTimersByTimeAsync(15000);
    say({t: 'error', code: 'x'});
    await vi.advanceTimersByTimeAsync(45000);
    expect(last().sent).toEqual(['{"t":"ping"}', '{"t":"ping"}', '{"t":"ping"}']);
    last().handlers.message('{"t":"nonsense"}');
    expect(last().closedWith).toBeNull();
    await vi.advanceTimersByTimeAsync(30000);
    expect(last().closedWith).toEqual([1000, 'no pong']);
    expect(feed.status).toBe('backoff');
  });
});

describe('the page’s visibility', () => {
  it('keeps the socket while hidden for 4 minutes, closes it at 5, and reconnects at once when shown', async () => {
    const {feed, opened, ready, last} = harness();
    feed.store.retain('user');
    feed.start();
    await ready();
    feed.setHidden(true);
    for (let half = 0; half < 8; half++) {
      await vi.advanceTimersByTimeAsync(30000);
      // The cloud answers the pings of a healthy connection.
      last().handlers.message('{"t":"pong"}');
    }
    expect(last().closedWith).toBeNull();
    expect(feed.status).toBe('ready');
    await vi.advanceTimersByTimeAsync(60000);
    expect(last().closedWith).toEqual([1000, 'hidden']);
    expect(feed.status).toBe('paused');
    expect(feed.store.view('user').status).not.toBe('live');
    await vi.advanceTimersByTimeAsync(60 * 60 * 1000);
    expect(opened).toHaveLength(1);
    feed.setHidden(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(opened).toHaveLength(2);
  });

  it('pauses instead of backing off when a close comes while hidden; online reconnects', async () => {
    const {feed, opened, ready, last} = harness();
    feed.start();
    await ready();
    feed.setHidden(true);
    last().handlers.close(1006, '');
    expect(feed.status).toBe('paused');
    await vi.advanceTimersByTimeAsync(60 * 60 * 1000);
    expect(opened).toHaveLength(1);
    feed.online();
    await vi.advanceTimersByTimeAsync(0);
    expect(opened).toHaveLength(2);
  });
});

describe('retry, re-authentication and stop', () => {
  it('retryNow reconnects at once from back-off and re-subscribes troubled topics when ready', async () => {
    const {feed, opened, ready, last, say} = harness();
    feed.store.retain('user');
    feed.start();
    await ready();
    last().handlers.close(1006, '');
    feed.retryNow();
    await ready();
    expect(opened).toHaveLength(2);
    say({t: 'snapshot', topic: 'user', epoch: 'e', seq: 1, docs: [], partial: ['vehicles']});
    last().sent.length = 0;
    feed.retryNow();
    expect(last().sent).toEqual(['{"t":"sub","topic":"user"}']);
  });

  it('sends a fresh token while ready', async () => {
    const {feed, ready, last, tokenAsks} = harness();
    feed.start();
    await ready();
    feed.reauthenticate();
    await vi.advanceTimersByTimeAsync(0);
    expect(JSON.parse(last().sent[0] as string)).toEqual({
      t: 'auth',
      token: 'token-ann',
      client: 'client-1',
      app: '1.0.119',
    });
    expect(tokenAsks).toEqual([false, false]);
  });

  it('stop closes the socket, keeps the topics as last known and never reconnects', async () => {
    const {feed, opened, ready, last, say} = harness();
    feed.store.retain('user');
    feed.start();
    await ready();
    say({t: 'snapshot', topic: 'user', epoch: 'e', seq: 1, docs: [{path: 'users/ann', data: {}}]});
    say({t: 'ready', topic: 'user', epoch: 'e', seq: 1});
    expect(feed.store.view('user').status).toBe('live');
    feed.stop();
    expect(last().closedWith).toEqual([1000, 'client stopped']);
    expect(feed.status).toBe('stopped');
    expect(feed.store.view('user')).toMatchObject({status: 'cached', seq: 1});
    last().handlers.close(1006, '');
    await vi.advanceTimersByTimeAsync(60 * 60 * 1000);
    expect(opened).toHaveLength(1);
  });
});

describe('leases', () => {
  it('answers not_connected unless ready, the ack for its vessel, superseded, timeout and closed', async () => {
    const {feed, ready, last, say} = harness();
    expect(await feed.lease('v1', 60)).toEqual({ok: false, error: 'not_connected'});
    feed.start();
    await ready();
    const first = feed.lease('v1', 60);
    const second = feed.lease('v1', 90);
    const other = feed.lease('v2', 30);
    expect(last().sent.map((t) => JSON.parse(t))).toEqual([
      {t: 'lease', vid: 'v1', leaseSec: 60},
      {t: 'lease', vid: 'v1', leaseSec: 90},
      {t: 'lease', vid: 'v2', leaseSec: 30},
    ]);
    expect(await first).toEqual({ok: false, error: 'superseded'});
    say({t: 'lease_ack', vid: 'v1', ok: true, leaseUntil: 123});
    expect(await second).toEqual({ok: true, leaseUntil: 123});
    await vi.advanceTimersByTimeAsync(10000);
    expect(await other).toEqual({ok: false, error: 'timeout'});
    const cut = feed.lease('v1', 60);
    last().handlers.close(1006, '');
    expect(await cut).toEqual({ok: false, error: 'closed'});
  });
});
