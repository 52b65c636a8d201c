// The fake cloud's feed spoken to as the front end speaks to it: a real websocket with the two
// subprotocols and the event stream with its control calls. A wrong fake would mislead every
// front-end test after it, so its membership, positions and log are checked here.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';
import WebSocket from 'ws';

import {ACCOUNTS} from '../accounts';
import {FakeCloud} from '../server';

let cloud: FakeCloud;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
beforeEach(() => cloud.reset());
afterAll(() => cloud.close());

type Frame = Record<string, unknown>;

/** A websocket client that keeps every frame and can wait for one. */
class Client {
  readonly frames: Frame[] = [];
  closed: {code: number; reason: string} | null = null;
  private waiters: (() => void)[] = [];

  constructor(readonly socket: WebSocket) {
    socket.on('message', (data) => {
      this.frames.push(JSON.parse(data.toString()));
      this.wake();
    });
    socket.on('close', (code, reason) => {
      this.closed = {code, reason: reason.toString()};
      this.wake();
    });
    socket.on('error', () => this.wake());
  }

  static open(token: string | null = ACCOUNTS.ann.idToken, protocols?: string[]): Client {
    const offered = protocols ?? ['sw.feed.v1', ...(token ? [`sw.token.${token}`] : [])];
    return new Client(new WebSocket(`${cloud.origin.replace(/^http/, 'ws')}/api/feed?v=1`, offered));
  }

  send(frame: Frame): void {
    this.socket.send(JSON.stringify(frame));
  }

  /** The first frame (from `after` on) that matches. */
  async next(match: (frame: Frame) => boolean, after = 0): Promise<Frame> {
    for (;;) {
      const found = this.frames.slice(after).find(match);
      if (found) return found;
      if (this.closed) throw new Error(`closed ${this.closed.code} before the frame came`);
      await new Promise<void>((resolve) => this.waiters.push(resolve));
    }
  }

  async closing(): Promise<{code: number; reason: string}> {
    while (!this.closed) await new Promise<void>((resolve) => this.waiters.push(resolve));
    return this.closed;
  }

  /** Subscribes and answers the frames up to the topic's ready. */
  async subscribe(topic: string, more: Frame = {}): Promise<Frame[]> {
    const from = this.frames.length;
    this.send({t: 'sub', topic, ...more});
    await this.next((f) => (f.t === 'ready' && f.topic === topic) || (f.t === 'error' && f.topic === topic), from);
    return this.frames.slice(from);
  }

  private wake(): void {
    for (const wake of this.waiters.splice(0)) wake();
  }
}

const clients: Client[] = [];
const connect = async (token?: string) => {
  const client = Client.open(token);
  clients.push(client);
  await client.next((f) => f.t === 'ready' && f.topic === undefined);
  return client;
};
beforeEach(() => {
  for (const client of clients.splice(0)) client.socket.terminate();
});

function seedFleet() {
  cloud.documents.seed('users/ann', {email: 'ann@example.test'});
  cloud.documents.seed('users/bob', {email: 'bob@example.test'});
  cloud.documents.seed('vehicles/v1', {name: 'Sea Owl', allowedUsers: ['ann']});
  cloud.documents.seed('vehicles/v2', {name: 'Tern', allowedUsers: ['bob']});
  cloud.documents.seed('vehicles/v1/voyages/a', {km: 3});
  cloud.documents.seed('tickets/t1', {reporterUid: 'ann'});
}

describe('the websocket', () => {
  it('chooses the feed protocol, never the token, and logs the upgrade without its headers', async () => {
    const client = await connect();
    expect(client.socket.protocol).toBe('sw.feed.v1');
    expect(client.frames[0]).toEqual({t: 'ready', uid: 'ann', serverTime: expect.any(Number)});
    expect(cloud.calls).toEqual([{method: 'GET', path: '/api/feed', uid: 'ann', body: null, status: 101}]);
    client.send({t: 'auth', token: ACCOUNTS.ann.idToken, client: 'c1', app: '1.0.119'});
    client.send({t: 'ping'});
    await client.next((f) => f.t === 'pong');
    const everything = JSON.stringify([cloud.calls, cloud.feed.received]);
    expect(everything).not.toContain(ACCOUNTS.ann.idToken);
    expect(cloud.feed.received.map((r) => r.frame)).toEqual([
      {t: 'auth', token: '[redacted]', client: 'c1', app: '1.0.119'},
      {t: 'ping'},
    ]);
  });

  it('closes with 4401 for a bad token, and for an auth frame of another user', async () => {
    expect(await Client.open('token-mallory').closing()).toMatchObject({code: 4401});
    expect(await Client.open(null).closing()).toMatchObject({code: 4401});
    const client = await connect();
    client.send({t: 'auth', token: ACCOUNTS.bob.idToken});
    expect(await client.closing()).toMatchObject({code: 4401});
  });

  it('refuses upgrades on request, and closes with the code a test names or 4403 when disabled', async () => {
    cloud.feed.refuseUpgrades(2);
    const refused = [Client.open(), Client.open()];
    for (const client of refused) expect((await client.closing()).code).toBe(1006);
    expect(cloud.calls.map((c) => [c.path, c.status])).toEqual([
      ['/api/feed', 503],
      ['/api/feed', 503],
    ]);
    const client = await connect();
    cloud.feed.closeAll(4429, 'slow down');
    expect(await client.closing()).toEqual({code: 4429, reason: 'slow down'});
    cloud.feed.disable();
    expect((await Client.open().closing()).code).toBe(4403);
  });

  it('closes with 4400 on a frame it cannot read', async () => {
    const client = await connect();
    client.socket.send('{"t":');
    expect((await client.closing()).code).toBe(4400);
  });
});

describe('topics', () => {
  it('gives each user the documents of their own topic, written apart from the front end’s routing', async () => {
    seedFleet();
    const ann = await connect();
    const [snapshot, ready] = await ann.subscribe('user');
    expect(snapshot).toEqual({
      t: 'snapshot',
      topic: 'user',
      epoch: expect.any(String),
      seq: 1,
      docs: [
        {path: 'users/ann', data: {email: 'ann@example.test'}},
        {path: 'vehicles/v1', data: {name: 'Sea Owl', allowedUsers: ['ann']}},
      ],
    });
    expect(ready).toEqual({t: 'ready', topic: 'user', epoch: snapshot?.epoch, seq: 1});
    const [vessel] = await ann.subscribe('vessel:v1');
    expect((vessel?.docs as {path: string}[] | undefined)?.map((d) => d.path)).toEqual([
      'vehicles/v1',
      'vehicles/v1/voyages/a',
    ]);
    expect(await ann.subscribe('vessel:v2')).toEqual([
      {t: 'error', topic: 'vessel:v2', code: 'forbidden', message: 'You do not have access to that.'},
    ]);
  });

  it('sends a patch after each write to the topics it changes, and a membership change as one too', async () => {
    seedFleet();
    const ann = await connect();
    const bob = await connect(ACCOUNTS.bob.idToken);
    await ann.subscribe('user');
    await ann.subscribe('vessel:v1');
    await bob.subscribe('user');
    const from = ann.frames.length;
    cloud.documents.write('vehicles/v1/voyages/b', {km: 8});
    cloud.documents.write('vehicles/v2', {name: 'Tern', allowedUsers: ['bob', 'ann']});
    cloud.documents.write('vehicles/v1', null);
    await ann.next((f) => f.t === 'error', from);
    expect(ann.frames.slice(from)).toEqual([
      {
        t: 'patch',
        topic: 'vessel:v1',
        epoch: expect.any(String),
        seq: 2,
        ops: [{path: 'vehicles/v1/voyages/b', data: {km: 8}}],
      },
      {
        t: 'patch',
        topic: 'user',
        epoch: expect.any(String),
        seq: 2,
        ops: [{path: 'vehicles/v2', data: {name: 'Tern', allowedUsers: ['bob', 'ann']}}],
      },
      {t: 'patch', topic: 'user', epoch: expect.any(String), seq: 3, ops: [{path: 'vehicles/v1', data: null}]},
      {t: 'error', topic: 'vessel:v1', code: 'forbidden', message: 'You do not have access to that.'},
    ]);
    await bob.next((f) => f.t === 'patch');
    expect(bob.frames.filter((f) => f.t === 'patch')).toHaveLength(1);
  });

  it('splits a snapshot into parts and leaves out what a test marked incomplete', async () => {
    seedFleet();
    for (let i = 3; i <= 6; i++) cloud.documents.seed(`vehicles/v${i}`, {allowedUsers: ['ann']});
    cloud.feed.partSize = 2;
    const ann = await connect();
    const frames = await ann.subscribe('user');
    expect(frames.map((f) => [f.t, f.part, f.parts, (f.docs as unknown[] | undefined)?.length])).toEqual([
      ['snapshot', 1, 3, 2],
      ['snapshot', 2, 3, 2],
      ['snapshot', 3, 3, 2],
      ['ready', undefined, undefined, undefined],
    ]);
    cloud.feed.partSize = Number.POSITIVE_INFINITY;
    cloud.feed.leavePartial('user', ['vehicles']);
    const [partial] = await ann.subscribe('user');
    expect(partial).toMatchObject({partial: ['vehicles'], docs: [{path: 'users/ann'}]});
  });

  it('replays the changes since a position it still has, else sends a snapshot', async () => {
    seedFleet();
    const first = await connect();
    const [snapshot] = await first.subscribe('user');
    first.socket.terminate();
    cloud.documents.write('users/ann', {email: 'ann@example.test', n: 2});
    const again = await connect();
    const replayed = await again.subscribe('user', {since: {epoch: snapshot?.epoch, seq: 1}});
    expect(replayed.map((f) => [f.t, f.seq])).toEqual([
      ['patch', 2],
      ['ready', 2],
    ]);
    expect((await again.subscribe('user', {since: {epoch: snapshot?.epoch, seq: 2}})).map((f) => f.t)).toEqual([
      'ready',
    ]);
    expect((await again.subscribe('user', {since: {epoch: 'other', seq: 2}})).map((f) => f.t)).toEqual([
      'snapshot',
      'ready',
    ]);
  });

  it('starts a topic anew with a patch of a new epoch', async () => {
    seedFleet();
    const ann = await connect();
    const [snapshot] = await ann.subscribe('user');
    const from = ann.frames.length;
    cloud.feed.newEpoch('user');
    const patch = await ann.next((f) => f.t === 'patch', from);
    expect(patch).toMatchObject({topic: 'user', seq: 1, ops: []});
    expect(patch.epoch).not.toBe(snapshot?.epoch);
  });

  it('answers leases', async () => {
    const ann = await connect();
    ann.send({t: 'lease', vid: 'v1', leaseSec: 60});
    expect(await ann.next((f) => f.t === 'lease_ack')).toEqual({
      t: 'lease_ack',
      vid: 'v1',
      ok: true,
      leaseUntil: expect.any(Number),
    });
  });
});

describe('the event stream', () => {
  const bearer = {Authorization: `Bearer ${ACCOUNTS.ann.idToken}`};

  it('opens a session whose frames arrive as events and whose sends go by the control call', async () => {
    seedFleet();
    const abort = new AbortController();
    const stream = await fetch(`${cloud.origin}/api/feed/sse?v=1`, {headers: bearer, signal: abort.signal});
    expect(stream.headers.get('content-type')).toBe('text/event-stream');
    const reader = (stream.body as ReadableStream<Uint8Array>).getReader();
    let text = '';
    const events = async (count: number) => {
      while (text.split('\n\n').length - 1 < count) text += new TextDecoder().decode((await reader.read()).value);
      return text
        .split('\n\n')
        .filter((e) => e.startsWith('data: '))
        .map((e) => JSON.parse(e.slice(6)));
    };
    const [ready] = await events(1);
    expect(ready).toMatchObject({t: 'ready', uid: 'ann', session: expect.any(String)});
    const ctl = (frame: unknown, session = ready.session) =>
      fetch(`${cloud.origin}/api/feed/ctl`, {
        method: 'POST',
        headers: {...bearer, 'Content-Type': 'application/json'},
        body: JSON.stringify({session, frame}),
      });
    expect((await ctl({t: 'sub', topic: 'user'})).status).toBe(200);
    cloud.documents.write('users/ann', {n: 2});
    const all = await events(4);
    expect(all.map((f) => f.t)).toEqual(['ready', 'snapshot', 'ready', 'patch']);
    expect((await ctl({t: 'sub', topic: 'user'}, 'nobody')).status).toBe(404);
    expect((await ctl('not a frame')).status).toBe(400);
    abort.abort();
    await cloud.feed.until(() => cloud.feed.openSessions().length === 0);
  });

  it('refuses a bad token with 401, answers 403 while disabled, and leases by the watch call', async () => {
    expect((await fetch(`${cloud.origin}/api/feed/sse?v=1`, {headers: {Authorization: 'Bearer nope'}})).status).toBe(
      401,
    );
    cloud.feed.disable();
    expect((await fetch(`${cloud.origin}/api/feed/sse?v=1`, {headers: bearer})).status).toBe(403);
    const lease = await fetch(`${cloud.origin}/api/hub/watch`, {
      method: 'POST',
      headers: {...bearer, 'Content-Type': 'application/json'},
      body: JSON.stringify({vid: 'v1', leaseSec: 30}),
    });
    expect(await lease.json()).toEqual({ok: true, leaseUntil: expect.any(Number)});
  });
});
