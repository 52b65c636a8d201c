// The account document's change call: the members it lets through, refusals before anything is
// sent, and the reading of the document with its defaults.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {loginRecord, MeBodyError, readAccountDocument, updateUserConfig, userConfigBody} from './account_document';
import type {CloudCallOptions} from './cloud_write';

describe('the body of a change', () => {
  it.each([
    [{accessibleVehicles: ['v1', 'v2']}, {accessibleVehicles: ['v1', 'v2']}],
    [
      {activeVehicleId: 'v1', startupMode: 'last'},
      {activeVehicleId: 'v1', startupMode: 'last'},
    ],
    [{startupMode: 'default'}, {startupMode: 'default'}],
    [
      {contact: {mobile: ' +1 555 0100 ', altEmail: '  ', messaging: 'whatsapp', verified: {sms: true}}},
      {contact: {mobile: '+1 555 0100', altEmail: null, messaging: 'whatsapp'}},
    ],
    [{contact: {mobile: null}}, {contact: {mobile: null}}],
    [{contact: null}, {contact: null}],
    [{contact: {verified: {sms: true}}}, {}],
    [{activeVehicleId: undefined}, {}],
  ])('%j sends %j', (changes, body) => {
    expect(userConfigBody(changes)).toEqual(body);
  });

  it.each([
    [{quietMode: true}, 'quietMode'],
    [{accessibleVehicles: 'v1'}, 'accessibleVehicles'],
    [{accessibleVehicles: ['v1', 2]}, 'accessibleVehicles'],
    [{activeVehicleId: ''}, 'activeVehicleId'],
    [{activeVehicleId: 7}, 'activeVehicleId'],
    [{startupMode: 'first'}, 'startupMode'],
    [{contact: 'x'}, 'contact'],
    [{contact: {mobile: 5551234}}, 'contact.mobile'],
    [{contact: {messaging: 'pigeon'}}, 'contact.messaging'],
    [{contact: {phone: '+1'}}, 'contact.phone'],
    [{startupMode: 'last', displayName: 'Ann'}, 'displayName'],
  ])('refuses %j, naming %s', (changes, member) => {
    let thrown: unknown;
    try {
      userConfigBody(changes);
    } catch (reason) {
      thrown = reason;
    }
    expect(thrown).toBeInstanceOf(MeBodyError);
    expect(thrown).toMatchObject({name: 'MeBodyError', message: 'Could not save.', member});
  });
});

describe('updateUserConfig', () => {
  let cloud: FakeCloud;
  let options: CloudCallOptions;

  beforeAll(async () => {
    cloud = await FakeCloud.start();
    options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
  });
  afterAll(() => cloud.close());
  beforeEach(() => cloud.reset());

  it('patches /api/me with the checked body', async () => {
    await updateUserConfig({activeVehicleId: 'v9', contact: {altEmail: ' ann@sea.example '}}, options);
    expect(cloud.calls).toMatchObject([
      {
        method: 'PATCH',
        path: '/api/me',
        uid: 'ann',
        body: {activeVehicleId: 'v9', contact: {altEmail: 'ann@sea.example'}},
      },
    ]);
  });

  it('sends nothing for a refused change, for an empty one, or for nobody signed in', async () => {
    await expect(updateUserConfig({activeVehicleId: 'v9', shareLocation: true}, options)).rejects.toThrow(MeBodyError);
    await expect(updateUserConfig({contact: {verified: {}}}, options)).resolves.toBeUndefined();
    await expect(updateUserConfig({startupMode: 'last'}, {...options, getIdToken: async () => null})).rejects.toThrow(
      'Must be logged in',
    );
    expect(cloud.calls).toEqual([]);
  });
});

it('records a sign-in with the time, the address in lower case and the name, when there are any', () => {
  expect(loginRecord({email: ' Ann@Example.TEST ', displayName: 'Ann'}, 1700000000000)).toEqual({
    lastLoginAt: 1700000000000,
    email: 'ann@example.test',
    displayName: 'Ann',
  });
  expect(loginRecord({email: null, displayName: ' '}, 5)).toEqual({lastLoginAt: 5});
});

it('reads a missing or damaged document as an account with no vessels', () => {
  expect(readAccountDocument(undefined)).toMatchObject({accessibleVehicles: [], activeVehicleId: ''});
  expect(
    readAccountDocument({
      accessibleVehicles: ['v1', 3],
      activeVehicleId: 4,
      startupMode: 'last',
      showDemoVessel: 'yes',
    }),
  ).toMatchObject({accessibleVehicles: ['v1'], activeVehicleId: '', startupMode: 'last', showDemoVessel: false});
  expect(readAccountDocument({contact: {mobile: '+1', messaging: 'fax', verified: {sms: true}}}).contact).toEqual({
    mobile: '+1',
    altEmail: null,
    messaging: null,
    verified: {sms: true},
  });
});
