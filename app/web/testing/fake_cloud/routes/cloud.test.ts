import {afterAll, beforeAll, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../accounts';
import {FakeCloud} from '../server';

let cloud: FakeCloud;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  cloud.documents.seed('vehicles/v1', {name: 'Sea Owl', allowedUsers: ['ann']});
  cloud.documents.seed('vehicles/v2', {name: 'Tern'}, ['bob']);
  cloud.documents.seed('vehicles/v1/voyages/a', {km: 3});
  cloud.documents.seed('users/ann', {email: 'ann@example.test'}, ['ann']);
});

afterAll(() => cloud.close());

const read = (body: unknown, token = ACCOUNTS.ann.idToken) =>
  fetch(`${cloud.origin}/api/read`, {
    method: 'POST',
    headers: {'Content-Type': 'application/json', Authorization: `Bearer ${token}`},
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });

describe('POST /api/read', () => {
  it('answers a seeded document for its path', async () => {
    const response = await read({get: 'vehicles/v1'});
    expect(response.status).toBe(200);
    expect(await response.json()).toEqual({doc: {path: 'vehicles/v1', data: {name: 'Sea Owl', allowedUsers: ['ann']}}});
    expect(cloud.calls.at(-1)).toMatchObject({method: 'POST', path: '/api/read', uid: 'ann', status: 200});
  });

  it('answers null for a document that does not exist', async () => {
    expect(await (await read({get: 'vehicles/none'})).json()).toEqual({doc: null});
  });

  it('answers the documents directly under a collection that the caller may read', async () => {
    const response = await read({query: {collection: 'vehicles'}});
    expect(await response.json()).toEqual({
      docs: [{path: 'vehicles/v1', data: {name: 'Sea Owl', allowedUsers: ['ann']}}],
    });
    expect(await (await read({query: {collection: 'vehicles', limit: 5}}, ACCOUNTS.bob.idToken)).json()).toEqual({
      docs: [
        {path: 'vehicles/v1', data: {name: 'Sea Owl', allowedUsers: ['ann']}},
        {path: 'vehicles/v2', data: {name: 'Tern'}},
      ],
    });
  });

  it('refuses a document the caller may not read', async () => {
    const response = await read({get: 'users/ann'}, ACCOUNTS.bob.idToken);
    expect(response.status).toBe(403);
    expect(await response.json()).toMatchObject({code: 'forbidden'});
  });

  it('filters, orders and cuts a query as asked', async () => {
    const query = {collection: 'vehicles', where: [['name', '!=', 'Nobody']], orderBy: ['name', 'desc'], limit: 1};
    expect(await (await read({query}, ACCOUNTS.bob.idToken)).json()).toEqual({
      docs: [{path: 'vehicles/v2', data: {name: 'Tern'}}],
    });
    const mine = {collection: 'vehicles', where: [['allowedUsers', 'array-contains', 'ann']]};
    expect(await (await read({query: mine}, ACCOUNTS.bob.idToken)).json()).toEqual({
      docs: [{path: 'vehicles/v1', data: {name: 'Sea Owl', allowedUsers: ['ann']}}],
    });
  });

  const refused: [string, string, string][] = [
    ['a read of nothing', '{}', 'bad_request'],
    [
      'a where clause with an unknown operator',
      '{"query":{"collection":"vehicles","where":[["a","~",1]]}}',
      'bad_query',
    ],
    ['an order without a direction', '{"query":{"collection":"vehicles","orderBy":["a"]}}', 'bad_query'],
  ];
  it.each(refused)('refuses %s with %s', async (_name, body, code) => {
    const response = await read(body);
    expect(response.status).toBe(400);
    expect(await response.json()).toMatchObject({code});
  });
});
