// The episode actions against the fake cloud: what each answer becomes.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {Reply} from '../../testing/fake_cloud/reply';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {sendEpisodeAction} from './episode_calls';

const ID = 'feedfacecafebeef';
const REF = {vid: 'v1', episode: 'flood-1', episodeId: ID};

let cloud: FakeCloud;
let options: CloudCallOptions;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.documents.seed('vehicles/v1', {allowedUsers: ['ann']});
  cloud.documents.seed('vehicles/v1/alarmEpisodes/flood-1', {episodeId: ID, state: 'active', headline: 'Flood'});
});

describe('an episode action', () => {
  it('posts the episode and the road it came by, with the comment only when given', async () => {
    expect(await sendEpisodeAction('ack', REF, 'app', undefined, options)).toEqual({
      ok: true,
      already: false,
      keepsRepeating: false,
    });
    expect(await sendEpisodeAction('ack', REF, 'app', undefined, options)).toMatchObject({ok: true, already: true});
    await sendEpisodeAction('comment', REF, 'push', 'On my way', options);
    expect(cloud.calls.map(({path, body}) => ({path, body}))).toEqual([
      {path: '/api/alarms/ack', body: {vid: 'v1', episode: 'flood-1', episodeId: ID, via: 'app'}},
      {path: '/api/alarms/ack', body: {vid: 'v1', episode: 'flood-1', episodeId: ID, via: 'app'}},
      {
        path: '/api/alarms/comment',
        body: {vid: 'v1', episode: 'flood-1', episodeId: ID, via: 'push', comment: 'On my way'},
      },
    ]);
    expect(cloud.documents.read('ann', 'vehicles/v1/alarmEpisodes/flood-1')).toMatchObject({
      state: 'acknowledged',
      ackByName: 'Ann',
      comments: [{by: 'ann', name: 'Ann', text: 'On my way'}],
    });
  });

  it('says that an episode that went off again has ended', async () => {
    expect(await sendEpisodeAction('ack', {...REF, episodeId: 'a'.repeat(16)}, 'app', undefined, options)).toEqual({
      ok: false,
      status: 409,
      ended: true,
      error: 'That alarm has already ended.',
    });
  });

  it('passes on the keepsRepeating answer of a friend’s acknowledgement', async () => {
    cloud.override('POST /api/alarms/:action', () => ({ok: true, keepsRepeating: true}));
    expect(await sendEpisodeAction('ack', REF, 'app', undefined, options)).toEqual({
      ok: true,
      already: false,
      keepsRepeating: true,
    });
  });

  it.each([
    [
      'a refusal with its sentence',
      new Reply(403, {code: 'forbidden', error: 'You are not crew on this vessel.'}),
      'You are not crew on this vessel.',
    ],
    ['a refusal without one', new Reply(502, 'Bad gateway'), 'Failed (502)'],
  ])('answers %s', async (_what, reply, error) => {
    cloud.override('POST /api/alarms/:action', () => reply);
    expect(await sendEpisodeAction('resolve', REF, 'app', undefined, options)).toMatchObject({
      ok: false,
      ended: false,
      error,
    });
  });

  it('answers "Sign in first." without a token and the failure when nothing answers', async () => {
    expect(await sendEpisodeAction('ack', REF, 'app', undefined, {...options, getIdToken: async () => null})).toEqual({
      ok: false,
      error: 'Sign in first.',
    });
    const unreachable = await sendEpisodeAction('ack', REF, 'app', undefined, {
      ...options,
      workerBase: 'http://127.0.0.1:9',
    });
    expect(unreachable).toMatchObject({ok: false});
    expect(unreachable.ok ? '' : unreachable.error).not.toBe('');
    expect(cloud.calls).toEqual([]);
  });
});
