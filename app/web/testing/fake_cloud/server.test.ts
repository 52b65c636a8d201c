import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {ACCOUNTS} from './accounts';
import {Reply} from './reply';
import {FakeCloud} from './server';

let cloud: FakeCloud;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});

beforeEach(() => cloud.reset());

afterAll(() => cloud.close());

const call = (path: string, init: {method?: string; token?: string | null; body?: string} = {}) =>
  fetch(`${cloud.origin}${path}`, {
    method: init.method ?? 'POST',
    headers: init.token === null ? {} : {Authorization: `Bearer ${init.token ?? ACCOUNTS.ann.idToken}`},
    body: 'body' in init ? init.body : '{"get":"vehicles/v1"}',
  });

describe('the bearer check', () => {
  const unauthenticated: [string, string | null][] = [
    ['no bearer token', null],
    ['an unknown token', 'token-mallory'],
  ];
  it.each(unauthenticated)('answers 401 to %s and logs the refused call', async (_name, token) => {
    const response = await call('/api/read', {token});
    expect(response.status).toBe(401);
    expect(await response.json()).toEqual({code: 'unauthenticated', error: expect.any(String)});
    expect(cloud.calls).toEqual([{method: 'POST', path: '/api/read', uid: null, body: null, status: 401}]);
  });

  it('answers 401 to a token given other than as a bearer', async () => {
    const response = await fetch(`${cloud.origin}/api/read`, {
      method: 'POST',
      headers: {Authorization: ACCOUNTS.ann.idToken},
      body: '{}',
    });
    expect(response.status).toBe(401);
  });
});

describe('what it does not know', () => {
  it('answers 404 for a call it does not offer', async () => {
    const response = await call('/api/nothing', {method: 'GET', body: undefined});
    expect(response.status).toBe(404);
    expect(await response.json()).toMatchObject({code: 'not_found'});
    expect(cloud.calls.at(-1)).toMatchObject({path: '/api/nothing', uid: 'ann', status: 404});
  });

  it('answers 400 to a body that is not JSON', async () => {
    const response = await call('/api/read', {body: '{"get":'});
    expect(response.status).toBe(400);
    expect(await response.json()).toMatchObject({code: 'bad_request'});
  });
});

describe('a test steering a route', () => {
  it('fails the next calls with the reply given, then answers again', async () => {
    cloud.failNext('POST /api/read', {status: 503, body: {code: 'unavailable', error: 'Try again in a moment.'}}, 2);
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await call('/api/read')).status);
    expect(statuses).toEqual([503, 503, 200]);
    expect(cloud.calls.map((c) => c.status)).toEqual([503, 503, 200]);
  });

  it('replaces a route until reset', async () => {
    cloud.override('POST /api/read', ({uid, body}) => new Reply(202, {uid, echoed: body}));
    const response = await call('/api/read');
    expect(response.status).toBe(202);
    expect(await response.json()).toEqual({uid: 'ann', echoed: {get: 'vehicles/v1'}});
    cloud.reset();
    expect((await call('/api/read')).status).toBe(200);
  });

  it('answers 500 when a route breaks, instead of leaving the caller waiting', async () => {
    const report = vi.spyOn(console, 'error').mockImplementation(() => {});
    cloud.override('POST /api/read', () => {
      throw new TypeError('documents is undefined');
    });
    try {
      const response = await call('/api/read');
      expect(response.status).toBe(500);
      expect(await response.json()).toEqual({
        code: 'internal',
        error: 'The fake cloud failed: documents is undefined',
      });
      expect(cloud.calls.at(-1)).toMatchObject({path: '/api/read', status: 500});
      expect(report).toHaveBeenCalledOnce();
    } finally {
      report.mockRestore();
    }
  });
});

it("grants cross-origin calls from the front end's origin", async () => {
  const response = await fetch(`${cloud.origin}/api/read`, {
    method: 'OPTIONS',
    headers: {
      Origin: 'http://127.0.0.1:1',
      'Access-Control-Request-Method': 'POST',
      'Access-Control-Request-Headers': 'authorization',
    },
  });
  expect(response.status).toBe(204);
  expect(response.headers.get('access-control-allow-origin')).toBe('http://127.0.0.1:1');
  expect(response.headers.get('access-control-allow-headers')).toContain('Authorization');
});
