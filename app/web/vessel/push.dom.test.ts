// The configuration transaction and the push with rebase, against the fake cloud's vessel routes.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {CloudWriteError} from '../cloud/cloud_write';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {applyCloudVehicleConfig} from './apply';
import {setVesselValue, vesselValue} from './config_keys';
import {updateVehicleConfig, VesselNotFoundError} from './config_transaction';
import {pushVehicleConfig} from './push';
import {conflictMessage} from './texts';
import {readBase} from './vessel_keys';

let cloud: FakeCloud;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

const VID = 'v_sea0owl01';
const PATH = `vehicles/${VID}`;
const as = (name: keyof typeof ACCOUNTS) => ({
  workerBase: cloud.origin,
  getIdToken: async () => ACCOUNTS[name].idToken,
});
const ann = () => as('ann');

function seedVessel(values: Record<string, unknown> = {}, role = 'coowner') {
  cloud.documents.seed(PATH, {
    lt_vessel_name: 'Sea Owl',
    configRev: 3,
    allowedUsers: ['ann', 'bob'],
    owner: 'bob',
    members: {ann: {role, email: 'ann@example.test'}, bob: {role: 'coowner', email: 'bob@example.test'}},
    ...values,
  });
}

/** The active vessel on this device, in step with the cloud's document. */
function inStep(role = 'coowner') {
  localStorage.setItem('lt_vehicles', JSON.stringify({[VID]: {id: VID, config: {}}}));
  localStorage.setItem('lt_active_vehicle_id', VID);
  localStorage.setItem('lt_my_role', role);
  applyCloudVehicleConfig(cloud.documents.peek('ann', PATH) ?? {});
}

const cloudValue = (key: string) => cloud.documents.peek('ann', PATH)?.[key];
const configCalls = () => cloud.calls.filter((c) => c.path === `/api/vehicles/${VID}/config`);

beforeEach(() => {
  cloud.reset();
  seedVessel();
});

describe('the configuration transaction', () => {
  it('sends only the keys that differ, with the fresh revision and the values they change', async () => {
    const written = await updateVehicleConfig(VID, {lt_unit: 'metric', lt_vessel_name: 'Sea Owl'}, ann());
    expect(written).toEqual({rev: 4, changed: ['lt_unit']});
    expect(configCalls()[0]?.body).toEqual({
      baseRev: 3,
      changed: {lt_unit: 'metric'},
      base: {lt_unit: 'imperial'},
      appVersion: '1.0.119',
    });
    expect(cloudValue('lt_unit')).toBe('metric');
    expect(cloud.documents.peek('ann', `${PATH}/configHistory/4`)).toMatchObject({
      rev: 4,
      uid: 'ann',
      changed: {lt_unit: {before: 'imperial', after: 'metric'}},
    });
    // Nothing left to change: nothing is sent.
    expect(await updateVehicleConfig(VID, () => ({lt_unit: 'metric'}), ann())).toEqual({rev: 4, changed: []});
    expect(configCalls()).toHaveLength(1);
  });

  it('after five empty answers says the vessel kept changing', async () => {
    cloud.override('POST /api/vehicles/:vid/config', () => ({changed: [], rev: 3}));
    await expect(updateVehicleConfig(VID, {lt_unit: 'metric'}, ann())).rejects.toThrow(
      'The vessel kept changing in the cloud; this change was not saved yet.',
    );
    expect(configCalls()).toHaveLength(5);
  });

  it('refuses an answer it cannot read, a vessel the cloud lacks, and nobody signed in', async () => {
    cloud.override('POST /api/vehicles/:vid/config', () => ({changed: 'lt_unit', rev: 4}));
    const refused = await updateVehicleConfig(VID, {lt_unit: 'metric'}, ann()).catch((e: unknown) => e);
    expect(refused).toBeInstanceOf(CloudWriteError);
    expect(refused).toMatchObject({code: 'sw_client_malformed_body'});
    await expect(updateVehicleConfig('v_nowhere00', {lt_unit: 'metric'}, ann())).rejects.toBeInstanceOf(
      VesselNotFoundError,
    );
    await expect(
      updateVehicleConfig(VID, {lt_unit: 'metric'}, {workerBase: cloud.origin, getIdToken: async () => null}),
    ).rejects.toThrow('Must be logged in');
  });
});

describe('the push', () => {
  it('is "no-base" without a base and "clean" without changes', async () => {
    localStorage.setItem('lt_active_vehicle_id', VID);
    expect((await pushVehicleConfig('ann', ann())).status).toBe('no-base');
    inStep();
    expect((await pushVehicleConfig('ann', ann())).status).toBe('clean');
    expect(configCalls()).toEqual([]);
  });

  it('pushes the changed keys and moves the base forward', async () => {
    inStep();
    setVesselValue('lt_unit', 'metric');
    expect(await pushVehicleConfig('ann', ann())).toEqual({status: 'pushed', written: ['lt_unit'], conflicts: []});
    expect(cloudValue('lt_unit')).toBe('metric');
    expect(readBase(VID)).toMatchObject({rev: 4, values: {lt_unit: 'metric'}});
    expect((await pushVehicleConfig('ann', ann())).status).toBe('clean');
  });

  it('keeps the cloud’s value when the same key changed there first, and names it', async () => {
    inStep();
    setVesselValue('lt_unit', 'nautical');
    setVesselValue('lt_tz', 'Europe/Oslo');
    // Another device changes the unit first.
    await updateVehicleConfig(VID, {lt_unit: 'metric'}, as('bob'));
    const result = await pushVehicleConfig('ann', ann());
    expect(result).toEqual({status: 'pushed', written: ['lt_tz'], conflicts: ['lt_unit']});
    expect(conflictMessage(result.conflicts)).toBe(
      'Not saved: unit changed on another device first, so that version was kept.',
    );
    expect(vesselValue('lt_unit')).toBe('metric');
    expect([cloudValue('lt_unit'), cloudValue('lt_tz')]).toEqual(['metric', 'Europe/Oslo']);
  });

  it('merges devices added on both sides, the cloud’s first, without a conflict', async () => {
    inStep();
    setVesselValue('lt_devices', JSON.stringify([{id: 'a', name: 'Bilge'}]));
    await updateVehicleConfig(VID, {lt_devices: JSON.stringify([{id: 'b', name: 'Tank'}])}, as('bob'));
    const result = await pushVehicleConfig('ann', ann());
    expect(result).toEqual({status: 'pushed', written: ['lt_devices'], conflicts: []});
    expect(JSON.parse(cloudValue('lt_devices') as string)).toEqual([
      {id: 'b', name: 'Tank'},
      {id: 'a', name: 'Bilge'},
    ]);
    expect(cloud.documents.peek('ann', `${PATH}/configHistory/5`)).toMatchObject({
      devicesAdded: [{id: 'a', name: 'Bilge'}],
      devicesRemoved: [],
    });
  });

  it('gives up after three attempts when the cloud keeps moving', async () => {
    inStep();
    setVesselValue('lt_unit', 'metric');
    let rev = 3;
    cloud.override('POST /api/read', () => ({
      doc: {path: PATH, data: {...cloud.documents.peek('ann', PATH), configRev: ++rev}},
    }));
    const result = await pushVehicleConfig('ann', ann());
    expect(result.status).toBe('gave-up');
    expect(configCalls()).toEqual([]);
    expect(vesselValue('lt_unit')).toBe('metric');
  });

  it('a member who may not change settings, with nothing changed, pushes nothing', async () => {
    seedVessel({}, 'monitor');
    inStep('monitor');
    expect((await pushVehicleConfig('ann', ann())).status).toBe('clean');
    expect(configCalls()).toEqual([]);
  });

  it('a member who may only edit their own alert categories pushes just those', async () => {
    const endpoints = [
      {id: 'push:ann', channel: 'push', address: 'ann', categories: ['flood'], verified: true, memberUid: 'ann'},
      {id: 'push:bob', channel: 'push', address: 'bob', categories: ['flood'], verified: true, memberUid: 'bob'},
    ];
    seedVessel({sh_notify_endpoints: JSON.stringify(endpoints)}, 'monitor');
    inStep('monitor');
    const mine = structuredClone(endpoints);
    (mine[0] as {categories: string[]}).categories = ['flood', 'anchor'];
    setVesselValue('sh_notify_endpoints', JSON.stringify(mine));
    setVesselValue('lt_devices', '[{"id": "x"}]');
    expect(await pushVehicleConfig('ann', ann())).toMatchObject({status: 'pushed', written: ['sh_notify_endpoints']});
    expect(JSON.parse(cloudValue('sh_notify_endpoints') as string)[0].categories).toEqual(['flood', 'anchor']);
    expect(cloudValue('lt_devices')).toBeUndefined();

    // Any other change to the list is not pushed.
    const other = structuredClone(mine);
    (other[1] as {categories: string[]}).categories = [];
    setVesselValue('sh_notify_endpoints', JSON.stringify(other));
    expect((await pushVehicleConfig('ann', ann())).status).toBe('clean');
    expect(configCalls()).toHaveLength(1);
  });
});
