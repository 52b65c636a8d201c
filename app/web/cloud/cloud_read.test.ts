// cloudRead against the fake cloud: what it asks, the snapshots it makes, and its strict checks of
// answers that are not exactly what was asked for.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {cloudRead, queryBody} from './cloud_read';
import {CLIENT_CODES, type CloudCallOptions, CloudWriteError} from './cloud_write';

let cloud: FakeCloud;
let options: CloudCallOptions;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.documents.seed('vehicles/v1', {name: 'Sea Owl', allowedUsers: ['ann']});
  cloud.documents.seed('vehicles/v1/voyages/a', {rev: 2});
  cloud.documents.seed('vehicles/v1/voyages/b', {rev: 5});
  cloud.documents.seed('vehicles/v1/voyages/c', {});
});

describe('get', () => {
  it('answers a snapshot of the document, or of one that does not exist', async () => {
    const snapshot = await cloudRead.get('vehicles/v1', options);
    expect([snapshot.id, snapshot.ref.path, snapshot.exists(), snapshot.data()]).toEqual([
      'v1',
      'vehicles/v1',
      true,
      {name: 'Sea Owl', allowedUsers: ['ann']},
    ]);
    const missing = await cloudRead.get('vehicles/v9', options);
    expect([missing.exists(), missing.data()]).toEqual([false, undefined]);
    expect(cloud.calls.map((c) => c.body)).toEqual([{get: 'vehicles/v1'}, {get: 'vehicles/v9'}]);
  });
});

describe('getDocs', () => {
  it('sends the query in the API’s form and answers the documents in the cloud’s order', async () => {
    const snapshot = await cloudRead.getDocs(
      {
        collection: 'vehicles/v1/voyages',
        where: [{field: 'rev', op: '>', value: 1}],
        orderBy: {field: 'rev', dir: 'desc'},
        limit: 5,
      },
      options,
    );
    expect(snapshot.docs.map((d) => d.id)).toEqual(['b', 'a']);
    expect([snapshot.size, snapshot.empty, snapshot.partial]).toEqual([2, false, false]);
    expect(cloud.calls[0]?.body).toEqual({
      query: {collection: 'vehicles/v1/voyages', where: [['rev', '>', 1]], orderBy: ['rev', 'desc'], limit: 5},
    });
  });

  it('leaves out what the query does not give', () => {
    expect(queryBody({collection: 'vehicles', where: [], orderBy: {field: 'name'}})).toEqual({
      query: {collection: 'vehicles', orderBy: ['name', 'asc']},
    });
  });
});

describe('answers that are not what was asked for', () => {
  const malformed = {code: CLIENT_CODES.malformedBody, status: 200, path: '/api/read'};
  const cases: [string, () => Promise<unknown>, unknown][] = [
    ['another vessel’s document', () => cloudRead.get('vehicles/v1', options), {doc: {path: 'vehicles/v2', data: {}}}],
    ['a document without data', () => cloudRead.get('vehicles/v1', options), {doc: {path: 'vehicles/v1'}}],
    ['data that is a list', () => cloudRead.get('vehicles/v1', options), {doc: {path: 'vehicles/v1', data: []}}],
    ['no doc member', () => cloudRead.get('vehicles/v1', options), {docs: []}],
    ['docs of a query that are no list', () => cloudRead.getDocs({collection: 'vehicles'}, options), {docs: {}}],
    [
      'a document two levels deeper',
      () => cloudRead.getDocs({collection: 'vehicles/v1/voyages'}, options),
      {docs: [{path: 'vehicles/v1/voyages/a/legs/x', data: {}}]},
    ],
    [
      'a document of another collection',
      () => cloudRead.getDocs({collection: 'vehicles/v1/voyages'}, options),
      {docs: [{path: 'vehicles/v1/voyagesX/a', data: {}}]},
    ],
    [
      'the collection itself',
      () => cloudRead.getDocs({collection: 'vehicles'}, options),
      {docs: [{path: 'vehicles/', data: {}}]},
    ],
  ];
  it.each(cases)('refuses %s', async (_name, read, answer) => {
    cloud.override('POST /api/read', () => answer);
    const failure = await read().catch((reason: unknown) => reason);
    expect(failure).toBeInstanceOf(CloudWriteError);
    expect(failure).toMatchObject({...malformed, message: 'The server sent back something this app could not read.'});
  });

  it('passes a refusal of the cloud on as it came', async () => {
    cloud.failNext('POST /api/read', {status: 403, body: {code: 'forbidden', error: 'Not yours.'}});
    await expect(cloudRead.get('vehicles/v1', options)).rejects.toMatchObject({code: 'forbidden', status: 403});
  });
});
