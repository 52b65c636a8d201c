// Deleting or leaving a vessel against the fake cloud: which route the user's place aboard picks,
// the owner's refusal before any call, the deletion that must really delete, and the sentences of
// the cloud's refusals.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import type {JsonRecord} from '../base/json';
import {ACCOUNTS, type AccountName} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {DRY_RUN_CODE, deleteVesselInCloud, deletionKind, vehicleDeletion} from './deletion';
import {
  couldNotDelete,
  DELETION_INCOMPLETE,
  DEMO_CANNOT_BE_DELETED,
  DRY_RUN_ANSWER,
  OWNER_CANNOT_LEAVE,
  SOMEONE_ELSE_ABOARD,
} from './texts';

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => cloud.reset());

const VID = 'v_sea0owl01';
const PATH = `vehicles/${VID}`;
const as = (name: AccountName) => ({workerBase: cloud.origin, getIdToken: async () => ACCOUNTS[name].idToken});
const calls = () => cloud.calls.map((c) => `${c.method} ${c.path}`);

function seed(allowedUsers: string[], owner = 'ann'): JsonRecord {
  const doc = {
    lt_vessel_name: 'Sea Owl',
    allowedUsers,
    owner,
    members: Object.fromEntries(allowedUsers.map((uid) => [uid, {role: 'coowner'}])),
  };
  cloud.documents.seed(PATH, doc);
  cloud.documents.seed(`${PATH}/configHistory/1`, {rev: 1});
  return doc;
}

const run = (uid: AccountName, doc: JsonRecord | undefined, extra: {listLoaded?: boolean; hubServed?: boolean} = {}) =>
  vehicleDeletion(
    {vid: VID, doc, uid, listLoaded: extra.listLoaded ?? true, hubServed: extra.hubServed ?? false},
    as(uid),
  );

describe('the kind of removal', () => {
  it.each([
    ['only the user aboard', {allowedUsers: ['ann']}, 'delete'],
    ['someone else aboard too', {allowedUsers: ['ann', 'bob']}, 'leave'],
    ['nobody listed', {allowedUsers: []}, 'leave'],
    ['no document', undefined, 'leave'],
  ])('%s: %s', (_what, doc, kind) => {
    expect(deletionKind(doc, 'ann')).toBe(kind);
  });
});

describe('deleting', () => {
  it('a sole member’s vessel is deleted with dryRun=false, and everything under it', async () => {
    const doc = seed(['ann']);
    expect(await run('ann', doc)).toEqual({kind: 'delete', done: true, errors: []});
    expect(calls()).toEqual([`DELETE /api/vehicles/${VID}`]);
    expect(cloud.documents.has(PATH)).toBe(false);
    expect(cloud.documents.has(`${PATH}/configHistory/1`)).toBe(false);
  });

  it('an answer that only describes the deletion is a failure with its own sentence', async () => {
    seed(['ann']);
    cloud.override('DELETE /api/vehicles/:vid', () => ({dryRun: true, documents: 2}));
    await expect(deleteVesselInCloud(VID, as('ann'))).rejects.toMatchObject({
      code: DRY_RUN_CODE,
      message: DRY_RUN_ANSWER,
    });
    expect(await run('ann', {allowedUsers: ['ann']})).toEqual({
      kind: 'delete',
      done: false,
      errors: [couldNotDelete(DRY_RUN_ANSWER)],
    });
    expect(cloud.documents.has(PATH)).toBe(true);
  });

  it.each([
    ['precondition_failed', 412, SOMEONE_ELSE_ABOARD],
    ['incomplete', 500, DELETION_INCOMPLETE],
    ['internal', 500, couldNotDelete('Broken.')],
  ])('a "%s" refusal reads as its sentence', async (code, status, sentence) => {
    const doc = seed(['ann']);
    cloud.failNext('DELETE /api/vehicles/:vid', {status, body: {code, error: 'Broken.'}});
    expect((await run('ann', doc)).errors).toEqual([sentence]);
  });

  it('is not done from the hub’s copy of the app', async () => {
    const doc = seed(['ann']);
    const result = await run('ann', doc, {hubServed: true});
    expect(result.errors[0]).toMatch(
      /^Deleting a vessel can't be done from the hub's copy of the app\. Use the online app at .+\.$/,
    );
    expect(calls()).toEqual([]);
  });
});

describe('leaving', () => {
  it('the owner with others aboard is refused before any call', async () => {
    const doc = seed(['ann', 'bob']);
    expect(await run('ann', doc)).toEqual({kind: 'leave', done: false, errors: [OWNER_CANNOT_LEAVE]});
    expect(calls()).toEqual([]);
  });

  it('a member leaves the vessel, which stays for the others', async () => {
    const doc = seed(['ann', 'bob']);
    expect(await run('bob', doc)).toEqual({kind: 'leave', done: true, errors: []});
    expect(calls()).toEqual([`DELETE /api/vehicles/${VID}/me`]);
    expect(cloud.documents.peek('ann', PATH)?.allowedUsers).toEqual(['ann']);
  });

  it('a vessel already gone counts as left; a refusal for the owner reads as the owner’s sentence', async () => {
    const doc = {allowedUsers: ['ann', 'bob'], owner: 'ann'};
    expect(await run('bob', doc)).toEqual({kind: 'leave', done: true, errors: []});
    cloud.failNext('DELETE /api/vehicles/:vid/me', {status: 403, body: {code: 'forbidden_role', error: 'No.'}});
    expect((await run('bob', doc)).errors).toEqual([OWNER_CANNOT_LEAVE]);
  });
});

describe('without a document', () => {
  it('the demo vessel is refused, another vessel is simply done, once the list has loaded', async () => {
    expect(await vehicleDeletion({vid: 'demo-vehicle', doc: undefined, uid: 'ann', listLoaded: true})).toEqual({
      kind: 'leave',
      done: false,
      errors: [DEMO_CANNOT_BE_DELETED],
    });
    expect(await run('ann', undefined)).toEqual({kind: 'leave', done: true, errors: []});
    expect(calls()).toEqual([]);
  });
});
