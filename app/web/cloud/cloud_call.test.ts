// The cloud road against a real HTTP server on loopback: no call without the member's token unless
// it says it takes none, no call at all when nobody is signed in, and no call without a time
// limit, whichever kind of answer it reads.

import {createServer, type IncomingHttpHeaders, type Server, type ServerResponse} from 'node:http';
import type {AddressInfo} from 'node:net';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {keepIdleConnections} from '../testing/idle_connections';
import {ManualClock} from '../testing/manual_clock';
import {type CloudCallOptions, type CloudOutcome, cloudBytes, cloudCall, cloudStream} from './cloud_call';

interface Seen {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  body: string;
}

let server: Server;
let base: string;
let seen: Seen[];
/** How the server answers; by default at once with a small JSON body. */
let answer: (response: ServerResponse) => void;
let arrived: () => void;

beforeAll(async () => {
  server = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk: Buffer) => {
      body += chunk.toString('utf8');
    });
    request.on('end', () => {
      seen.push({method: request.method ?? '', path: request.url ?? '', headers: request.headers, body});
      arrived();
      answer(response);
    });
  });
  keepIdleConnections(server);
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => {
  server.closeAllConnections();
  server.close();
});
beforeEach(() => {
  seen = [];
  arrived = () => {};
  answer = (response) => response.writeHead(200, {'Content-Type': 'application/json'}).end('{"ok":true}');
});

const TOKEN = 'id-token-of-ann';
const member = (more: CloudCallOptions = {}): CloudCallOptions => ({
  workerBase: `${base}/`,
  getIdToken: async () => TOKEN,
  ...more,
});

type Call = (options: CloudCallOptions) => Promise<CloudOutcome<unknown>>;

// Every kind of call the road makes, each as one of the conventions above it makes it.
const CALLS: {name: string; call: Call; auth: string | undefined; type: string | undefined; body: string}[] = [
  {
    name: 'a JSON write',
    call: (o) => cloudCall('/api/me', {method: 'PATCH', auth: 'member', body: {startupMode: 'last'}}, o),
    auth: `Bearer ${TOKEN}`,
    type: 'application/json',
    body: '{"startupMode":"last"}',
  },
  {
    name: 'a read by GET',
    call: (o) => cloudCall('/api/hub/key?vid=v1', {method: 'GET', auth: 'member'}, o),
    auth: `Bearer ${TOKEN}`,
    type: undefined,
    body: '',
  },
  {
    name: 'a call by the desktop shell’s road',
    call: (o) => cloudCall('/api/hub/watch', {method: 'POST', auth: 'member', body: {vid: 'v1'}, road: 'native'}, o),
    auth: `Bearer ${TOKEN}`,
    type: 'application/json',
    body: '{"vid":"v1"}',
  },
  {
    name: 'bytes sent as they are',
    call: (o) =>
      cloudCall(
        '/api/person/photo',
        {method: 'POST', auth: 'member', bytes: {data: new Blob(['jpeg']), type: 'image/jpeg'}},
        o,
      ),
    auth: `Bearer ${TOKEN}`,
    type: 'image/jpeg',
    body: 'jpeg',
  },
  {
    name: 'bytes read back',
    call: (o) => cloudBytes('/api/person/photo?uid=ann', {method: 'GET', auth: 'member'}, o),
    auth: `Bearer ${TOKEN}`,
    type: undefined,
    body: '',
  },
  {
    name: 'a stream',
    call: (o) =>
      cloudStream(
        '/api/feed/sse?v=1',
        {method: 'GET', auth: 'member', accept: 'text/event-stream'},
        new AbortController().signal,
        o,
      ),
    auth: `Bearer ${TOKEN}`,
    type: undefined,
    body: '',
  },
  {
    name: 'a public call, which says it takes no token',
    call: (o) => cloudCall('/api/station/v1/catalog', {method: 'GET', auth: 'none'}, o),
    auth: undefined,
    type: undefined,
    body: '',
  },
];

describe('the token', () => {
  it.each(CALLS)('$name carries the member’s token as bearer, or none when it says so', async (c) => {
    const outcome = await c.call(member());
    expect(outcome).toMatchObject({kind: 'answer', status: 200, ok: true});
    expect(seen).toHaveLength(1);
    expect(seen[0]?.headers.authorization).toBe(c.auth);
    expect(seen[0]?.headers['content-type']).toBe(c.type);
    expect(seen[0]?.body).toBe(c.body);
  });

  it.each(CALLS.filter((c) => c.auth !== undefined))(
    '$name is not made when nobody is signed in, nor when the session cannot give a token',
    async (c) => {
      expect(await c.call(member({getIdToken: async () => null}))).toEqual({kind: 'signed-out'});
      expect(await c.call(member({getIdToken: async () => ''}))).toEqual({kind: 'signed-out'});
      const failure = new Error('The token could not be refreshed.');
      expect(
        await c.call(
          member({
            getIdToken: async () => {
              throw failure;
            },
          }),
        ),
      ).toEqual({kind: 'signed-out', failure});
      expect(seen).toEqual([]);
    },
  );
});

describe('the time limit', () => {
  beforeEach(() => {
    answer = () => {};
  });

  it.each(CALLS)('$name gives up when the cloud is silent past the limit', async (c) => {
    for (const [given, limit] of [
      [undefined, 20000],
      [8000, 8000],
    ] as const) {
      seen = [];
      const clock = new ManualClock();
      const reached = new Promise<void>((resolve) => {
        arrived = resolve;
      });
      const outcome = c.call(member({clock, ...(given === undefined ? {} : {timeoutMs: given})}));
      await reached;
      expect(clock.waits).toEqual([limit]);
      clock.advance(limit);
      const ended = await outcome;
      expect(ended.kind).toBe('no-answer');
      expect(ended.kind === 'no-answer' && (ended.reason as Error).message).toBe(
        `The cloud did not answer within ${limit} ms.`,
      );
    }
  });

  it('holds a stream only until its answer begins, and its own signal ends it', async () => {
    let writer: ServerResponse | undefined;
    answer = (response) => {
      writer = response;
      response.writeHead(200, {'Content-Type': 'text/event-stream'});
      response.write('data: one\n\n');
    };
    const clock = new ManualClock();
    const stop = new AbortController();
    const outcome = await cloudStream(
      '/api/feed/sse?v=1',
      {method: 'GET', auth: 'member', accept: 'text/event-stream'},
      stop.signal,
      member({clock}),
    );
    if (outcome.kind !== 'answer' || outcome.stream === null) throw new Error('no stream');
    expect(seen[0]?.headers.accept).toBe('text/event-stream');
    clock.advance(60000);
    const reader = outcome.stream.getReader();
    const text = async () => new TextDecoder().decode((await reader.read()).value);
    expect(await text()).toBe('data: one\n\n');
    writer?.write('data: two\n\n');
    expect(await text()).toBe('data: two\n\n');
    stop.abort();
    await expect(reader.read()).rejects.toThrow();
  });
});

it('answers every status as an answer and a refused connection as no answer', async () => {
  answer = (response) => response.writeHead(409).end('{"code":"conflict"}');
  expect(await cloudCall('/api/me', {method: 'POST', auth: 'member'}, member())).toEqual({
    kind: 'answer',
    status: 409,
    ok: false,
    text: '{"code":"conflict"}',
  });
  const refused = await cloudCall(
    '/api/me',
    {method: 'POST', auth: 'member'},
    member({workerBase: 'http://127.0.0.1:9'}),
  );
  expect(refused.kind).toBe('no-answer');
});
