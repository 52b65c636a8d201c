// cloudWrite against the fake cloud: its answers, its refusals with their codes and details, and
// the client's own codes when there is no token, no answer or an unreadable one.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {Reply} from '../testing/fake_cloud/reply';
import {FakeCloud} from '../testing/fake_cloud/server';
import {ManualClock} from '../testing/manual_clock';
import {CLIENT_CODES, type CloudCallOptions, CloudWriteError, cloudWrite} from './cloud_write';

let cloud: FakeCloud;
let options: CloudCallOptions;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
});
afterAll(() => cloud.close());
beforeEach(() => cloud.reset());

const failure = (promise: Promise<unknown>) =>
  promise.then(
    () => {
      throw new Error('it resolved');
    },
    (reason: unknown) => {
      expect(reason).toBeInstanceOf(CloudWriteError);
      const {code, status, path, message, details} = reason as CloudWriteError;
      return {code, status, path, message, details};
    },
  );

it('sends the bearer token and the JSON body, and resolves with the JSON answer', async () => {
  cloud.documents.seed('users/ann', {email: 'ann@example.test'});
  await expect(cloudWrite('/api/me', {startupMode: 'last'}, {method: 'PATCH'}, options)).resolves.toEqual({ok: true});
  expect(cloud.calls.at(-1)).toMatchObject({method: 'PATCH', path: '/api/me', uid: 'ann', body: {startupMode: 'last'}});
});

describe('answers', () => {
  it.each([
    ['204 with no body', new Reply(204), undefined],
    ['200 with a list', new Reply(200, [1, 2]), [1, 2]],
  ])('%s', async (_, reply, value) => {
    cloud.override('POST /api/read', () => reply);
    await expect(cloudWrite('/api/read', {}, {}, options)).resolves.toEqual(value);
  });

  it('refuses a 200 whose body is the JSON text null', async () => {
    // A body whose JSON text is null (a Reply with a null body would send no body at all).
    cloud.override('POST /api/read', () => ({toJSON: () => null}));
    expect(await failure(cloudWrite('/api/read', {}, {}, options))).toMatchObject({
      code: CLIENT_CODES.malformedBody,
      status: 200,
      message: 'The server sent back something this app could not read.',
    });
  });

  it('gives a refusal its code, its sentence and its other members as details', async () => {
    cloud.failNext('POST /api/read', {status: 409, body: {code: 'conflict', error: 'x', fresh: {a: 1}, rev: 4}});
    expect(await failure(cloudWrite('/api/read', {}, {}, options))).toEqual({
      code: 'conflict',
      status: 409,
      path: '/api/read',
      message: 'x',
      details: {fresh: {a: 1}, rev: 4},
    });
  });

  it.each([
    [{message: 'Nope.'}, {code: CLIENT_CODES.noCode, message: 'Nope.'}],
    [{code: ''}, {code: CLIENT_CODES.noCode, message: 'The server refused this (HTTP 403).'}],
    ['a text', {code: CLIENT_CODES.malformedError, message: 'The server refused this (HTTP 403).'}],
  ])('a refusal with the body %j', async (body, expected) => {
    cloud.failNext('POST /api/read', {status: 403, body});
    expect(await failure(cloudWrite('/api/read', {}, {}, options))).toMatchObject({status: 403, ...expected});
  });
});

describe("the client's own codes", () => {
  it('refuses to call without a token', async () => {
    expect(await failure(cloudWrite('/api/me', {}, {}, {...options, getIdToken: async () => null}))).toMatchObject({
      code: CLIENT_CODES.noAuth,
      status: 0,
      message: 'You must be signed in to do that.',
    });
    expect(cloud.calls).toEqual([]);
  });

  it('reports a cloud that does not answer in time, or not at all', async () => {
    let arrived = () => {};
    const reached = new Promise<void>((resolve) => {
      arrived = resolve;
    });
    cloud.override('POST /api/read', () => {
      arrived();
      return new Promise(() => {});
    });
    const expected = {
      code: CLIENT_CODES.unreachable,
      status: 0,
      message: 'Could not reach the server. Check your connection and try again.',
    };
    const clock = new ManualClock();
    const silent = failure(cloudWrite('/api/read', {}, {}, {...options, timeoutMs: 50, clock}));
    await reached;
    clock.advance(50);
    expect(await silent).toMatchObject(expected);
    expect(
      await failure(cloudWrite('/api/read', {}, {}, {...options, workerBase: 'http://127.0.0.1:9'})),
    ).toMatchObject(expected);
  });
});
