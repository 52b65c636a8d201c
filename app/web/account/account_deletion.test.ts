// Account deletion: the vessels that block it, the order of its steps and each outcome's text,
// and the cloud call that must really delete.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {
  APPLE_CANCELLED_TEXT,
  canRevokeAppleHere,
  classifyVessels,
  type DeletionSteps,
  deleteAccountDataViaRoute,
  deletionBlock,
  hasAppleProvider,
  INCOMPLETE_TEXT,
  listMyVehicleDocs,
  MULTIPLE_VEHICLES_TEXT,
  runAccountDeletion,
} from './account_deletion';

const doc = (id: string, data: Record<string, unknown>) => ({id, data});

describe('classifyVessels', () => {
  it('sorts the vessels into to delete, owned and shared, and to leave; skips demo and facility ones', () => {
    const classes = classifyVessels(
      [
        doc('v_b', {allowedUsers: ['me'], lt_vessel_name: 'Bee'}),
        doc('v_a', {allowedUsers: ['me']}),
        doc('v_s', {allowedUsers: ['me', 'you'], owner: 'me', lt_vessel_name: 'Shared'}),
        doc('v_l', {allowedUsers: ['me', 'you'], owner: 'you'}),
        doc('demo-vehicle', {allowedUsers: ['me']}),
        doc('v_f', {allowedUsers: ['me'], kind: 'facility'}),
        doc('v_g', {allowedUsers: ['me'], config: {kind: 'facility'}}),
        doc('v_x', {allowedUsers: ['you']}),
      ],
      'me',
    );
    expect(classes).toEqual({
      toDelete: [
        {id: 'v_a', name: 'v_a'},
        {id: 'v_b', name: 'Bee'},
      ],
      ownedShared: [{id: 'v_s', name: 'Shared'}],
      toLeave: [{id: 'v_l', name: 'v_l'}],
    });
    expect(deletionBlock(classes)).toMatch(/^You own a vessel that other people are still aboard.*\(Shared\)$/);
  });

  it('two vessels owned alone block; one does not', () => {
    const two = classifyVessels([doc('v_1', {allowedUsers: ['me']}), doc('v_2', {allowedUsers: ['me']})], 'me');
    expect(deletionBlock(two)).toBe(MULTIPLE_VEHICLES_TEXT);
    expect(deletionBlock(classifyVessels([doc('v_1', {allowedUsers: ['me']})], 'me'))).toBeNull();
  });
});

function steps(overrides: Partial<DeletionSteps> = {}) {
  const log: string[] = [];
  const base: DeletionSteps = {
    hasAppleProvider: false,
    canRevokeAppleHere: true,
    appleSignIn: async () => {
      log.push('apple sign-in');
      return {accessToken: 'apple-token'};
    },
    deleteAccountData: async () => {
      log.push('data');
    },
    revokeApple: async () => {
      log.push('revoke');
    },
    deleteUser: async () => {
      log.push('user');
    },
    clearStorage: () => {
      log.push('storage');
    },
    signOut: async () => {
      log.push('sign out');
    },
  };
  return {log, steps: {...base, ...overrides}};
}

const fail = (code: string, message = code) => Object.assign(new Error(message), {code});
const run = (s: DeletionSteps) => runAccountDeletion(s, () => 'BLOCKED', 'https://apple.example');

describe('runAccountDeletion', () => {
  it('deletes data, then the user, then clears storage, and reloads', async () => {
    const {log, steps: s} = steps();
    expect(await run(s)).toEqual({kind: 'reload'});
    expect(log).toEqual(['data', 'user', 'storage']);
  });

  it('asks Apple first and revokes its access after the data is gone', async () => {
    const {log, steps: s} = steps({hasAppleProvider: true});
    expect(await run(s)).toEqual({kind: 'reload'});
    expect(log).toEqual(['apple sign-in', 'data', 'revoke', 'user', 'storage']);
  });

  it('a cancelled Apple confirmation keeps everything', async () => {
    const {log, steps: s} = steps({
      hasAppleProvider: true,
      appleSignIn: async () => Promise.reject(fail('auth/popup-closed-by-user')),
    });
    expect(await run(s)).toEqual({kind: 'message', text: APPLE_CANCELLED_TEXT});
    expect(log).toEqual([]);
  });

  it.each([
    ['precondition_failed', 'Nothing was deleted. BLOCKED'],
    ['incomplete', INCOMPLETE_TEXT],
    [
      'sw_client_dry_run_answer',
      "Couldn't delete your data, so your account was NOT removed — you're still signed in. Please retry. (sw_client_dry_run_answer)",
    ],
  ])('a refused data deletion (%s) deletes nothing more', async (code, text) => {
    const {log, steps: s} = steps({deleteAccountData: async () => Promise.reject(fail(code))});
    expect(await run(s)).toEqual({kind: 'message', text});
    expect(log).toEqual([]);
  });

  it('a user that could not be deleted is signed out and told to sign in again', async () => {
    const {log, steps: s} = steps({deleteUser: async () => Promise.reject(new Error('requires-recent-login'))});
    expect(await run(s)).toEqual({
      kind: 'message',
      text: 'Your data was deleted, but finishing account removal needs a recent sign-in. Please sign in again and retry. (auth: requires-recent-login)',
    });
    expect(log).toEqual(['data', 'storage', 'sign out']);
  });

  it('where Apple cannot be asked, deletes and says to disconnect Apple by hand', async () => {
    const {steps: s} = steps({hasAppleProvider: true, canRevokeAppleHere: false});
    const outcome = await run(s);
    expect(outcome).toEqual({
      kind: 'message',
      text: 'Your account was deleted. We could not disconnect Apple automatically (this app cannot open Apple sign-in on desktop) — remove "Saltwhistler" yourself at https://apple.example under Sign in with Apple.',
    });
  });
});

describe('deleteAccountDataViaRoute', () => {
  let cloud: FakeCloud;
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());
  beforeEach(() => cloud.reset());
  const options = () => ({workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken});

  it('deletes the vessels the account alone is on and leaves the shared ones', async () => {
    cloud.documents.seed('vehicles/v_mine', {allowedUsers: ['ann'], owner: 'ann'});
    cloud.documents.seed('vehicles/v_theirs', {
      allowedUsers: ['ann', 'bob'],
      owner: 'bob',
      members: {ann: {}, bob: {}},
    });
    await deleteAccountDataViaRoute(options());
    expect(cloud.documents.has('vehicles/v_mine')).toBe(false);
    expect(cloud.documents.peek('bob', 'vehicles/v_theirs')?.allowedUsers).toEqual(['bob']);
    expect(cloud.calls.at(-1)?.path).toBe('/api/me');
  });

  it('lists the vessels that allow the account, and only those', async () => {
    cloud.documents.seed('vehicles/v_mine', {allowedUsers: ['ann'], owner: 'ann', lt_vessel_name: 'Tern'});
    cloud.documents.seed('vehicles/v_bob', {allowedUsers: ['bob'], owner: 'bob'});
    const docs = await listMyVehicleDocs('ann', options());
    expect(docs.map((d) => [d.id, d.data.lt_vessel_name])).toEqual([['v_mine', 'Tern']]);
  });

  it('an answer that still says dryRun counts as a failure', async () => {
    cloud.override('DELETE /api/me', () => ({dryRun: true}));
    await expect(deleteAccountDataViaRoute(options())).rejects.toMatchObject({code: 'sw_client_dry_run_answer'});
  });

  it('the owner of a shared vessel is refused with precondition_failed', async () => {
    cloud.documents.seed('vehicles/v_s', {allowedUsers: ['ann', 'bob'], owner: 'ann'});
    await expect(deleteAccountDataViaRoute(options())).rejects.toMatchObject({code: 'precondition_failed'});
    expect(cloud.documents.has('vehicles/v_s')).toBe(true);
  });
});

describe('Apple', () => {
  it.each([
    [['password'], false],
    [['google.com', 'apple.com'], true],
  ])('providers %j have Apple: %s', (ids, yes) => expect(hasAppleProvider(ids)).toBe(yes));

  it.each([
    [true, true],
    ['true', false],
    [1, false],
    [undefined, false],
  ])('revoking is possible for %j: %s', (supported, yes) => expect(canRevokeAppleHere(supported)).toBe(yes));
});
