import {afterAll, beforeAll, describe, expect, it} from 'vitest';

import {FakeCloud} from './fake_cloud';

let cloud: FakeCloud;

beforeAll(async () => {
  cloud = await FakeCloud.start({'token-ann': 'ann', 'token-bob': 'bob'});
  cloud.seed('vehicles/v1', {name: 'Sea Owl', allowedUsers: ['ann']});
  cloud.seed('vehicles/v2', {name: 'Tern'}, ['bob']);
  cloud.seed('vehicles/v1/voyages/a', {km: 3});
  cloud.seed('users/ann', {email: 'ann@example.test'}, ['ann']);
});

afterAll(() => cloud.close());

const read = (body: unknown, token: string|null = 'token-ann') => fetch(`${cloud.origin}/api/read`, {
  method: 'POST',
  headers: {'Content-Type': 'application/json', ...(token === null ? {} : {Authorization: `Bearer ${token}`})},
  body: JSON.stringify(body),
});

describe('POST /api/read', () => {
  it('answers a seeded document for its path', async () => {
    const response = await read({get: 'vehicles/v1'});
    expect(response.status).toBe(200);
    expect(await response.json()).toEqual({doc: {path: 'vehicles/v1', data: {name: 'Sea Owl', allowedUsers: ['ann']}}});
    expect(cloud.calls.at(-1)).toMatchObject({method: 'POST', path: '/api/read', uid: 'ann'});
  });

  it('answers null for a document that does not exist', async () => {
    expect(await (await read({get: 'vehicles/none'})).json()).toEqual({doc: null});
  });

  it('answers the documents directly under a collection that the caller may read', async () => {
    const response = await read({query: {collection: 'vehicles'}});
    expect(await response.json()).toEqual({
      docs: [{path: 'vehicles/v1', data: {name: 'Sea Owl', allowedUsers: ['ann']}}]
    });
    expect(await (await read({query: {collection: 'vehicles', limit: 5}}, 'token-bob')).json()).toEqual({
      docs: [
        {path: 'vehicles/v1', data: {name: 'Sea Owl', allowedUsers: ['ann']}},
        {path: 'vehicles/v2', data: {name: 'Tern'}}
      ]
    });
  });

  it('refuses a document the caller may not read', async () => {
    const response = await read({get: 'users/ann'}, 'token-bob');
    expect(response.status).toBe(403);
    expect(await response.json()).toMatchObject({code: 'forbidden'});
  });

  const unauthenticated: [string, string|null][] = [['no bearer token', null], ['an unknown token', 'token-eve']];
  for (const [name, token] of unauthenticated) {
    it(`answers 401 with ${name}`, async () => {
      const calls = cloud.calls.length;
      const response = await read({get: 'vehicles/v1'}, token);
      expect(response.status).toBe(401);
      expect(await response.json()).toEqual({code: 'unauthenticated', error: expect.any(String)});
      expect(cloud.calls.length).toBe(calls);
    });
  }

  it('answers 401 to a token given other than as a bearer', async () => {
    const response =
        await fetch(`${cloud.origin}/api/read`, {method: 'POST', headers: {Authorization: 'token-ann'}, body: '{}'});
    expect(response.status).toBe(401);
  });

  const refused: [string, string, number, string][] = [
    ['a body that is not JSON', '{"get":', 400, 'bad_request'],
    ['a read of nothing', '{}', 400, 'bad_request'],
    [
      'a query with a where clause', '{"query":{"collection":"vehicles","where":[["a","==",1]]}}', 400,
      'unsupported_query'
    ],
  ];
  for (const [name, body, status, code] of refused) {
    it(`refuses ${name} with ${code}`, async () => {
      const response =
          await fetch(`${cloud.origin}/api/read`, {method: 'POST', headers: {Authorization: 'Bearer token-ann'}, body});
      expect(response.status).toBe(status);
      expect(await response.json()).toMatchObject({code});
    });
  }

  it('answers 404 for a call it does not offer', async () => {
    const response = await fetch(`${cloud.origin}/api/nothing`, {headers: {Authorization: 'Bearer token-ann'}});
    expect(response.status).toBe(404);
    expect(await response.json()).toMatchObject({code: 'not_found'});
  });

  it('grants cross-origin calls from the front end\'s origin', async () => {
    const response = await fetch(`${cloud.origin}/api/read`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'http://127.0.0.1:1',
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'authorization'
      },
    });
    expect(response.status).toBe(204);
    expect(response.headers.get('access-control-allow-origin')).toBe('http://127.0.0.1:1');
    expect(response.headers.get('access-control-allow-headers')).toContain('Authorization');
  });
});
