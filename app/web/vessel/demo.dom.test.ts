// The demo vessel on this device: loading it, removing it with a tombstone that keeps the account's
// flag from bringing it back, restoring it, and the demo account's tests and sentences.

import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {vesselValue} from './config_keys';
import {
  DEMO_VEHICLE_ID,
  demoSignInError,
  hideDemoVessel,
  isDemoEmail,
  isDemoLink,
  restoreDemoVehicle,
  showDemoVessel,
  withoutDemoLink,
} from './demo';
import {DEMO_FAILED, DEMO_UNAVAILABLE} from './texts';
import {createLocalVehicle, getActiveVehicleId, getVehiclesMap} from './vehicle_manager';
import {readTombstones} from './vessel_keys';

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => cloud.reset());

const ann = () => ({workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken});
const patches = () => cloud.calls.filter((c) => c.method === 'PATCH' && c.path === '/api/me').map((c) => c.body);

describe('showing and hiding the demo boat', () => {
  it('loads it active and remembers it on the account; hiding it leaves a tombstone and no vessel', async () => {
    await showDemoVessel(ann());
    expect(getVehiclesMap()[DEMO_VEHICLE_ID]?.config).toEqual({lt_vessel_name: 'Demo Boat'});
    expect(getActiveVehicleId()).toBe(DEMO_VEHICLE_ID);
    expect(vesselValue('lt_vessel_name')).toBe('Demo Boat');

    await hideDemoVessel(ann());
    expect(getVehiclesMap()).toEqual({});
    expect(readTombstones()).toEqual([DEMO_VEHICLE_ID]);
    // The only vessel went: none is active, so the chooser shows.
    expect(getActiveVehicleId()).toBe('');
    expect(patches()).toEqual([{showDemoVessel: true}, {showDemoVessel: false}]);
    expect(cloud.documents.peek('ann', 'users/ann')?.showDemoVessel).toBe(false);
  });

  it('a tombstone keeps the account’s flag from bringing it back; showing it again clears the tombstone', async () => {
    await showDemoVessel(ann());
    await hideDemoVessel(ann());
    expect(restoreDemoVehicle()).toBe(false);
    expect(getVehiclesMap()).toEqual({});
    await showDemoVessel(ann());
    expect(readTombstones()).toEqual([]);
    expect(restoreDemoVehicle()).toBe(false);
  });

  it('restoring puts it on the list, active only when no vessel is', () => {
    const own = createLocalVehicle('Sea Owl', 'boat');
    expect(restoreDemoVehicle()).toBe(true);
    expect(Object.keys(getVehiclesMap()).sort()).toEqual([DEMO_VEHICLE_ID, own].sort());
    expect(getActiveVehicleId()).toBe(own);
    expect(vesselValue('lt_vessel_name')).toBe('Sea Owl');
  });

  it('a refused account change is only logged', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    cloud.failNext('PATCH /api/me', {status: 503, body: {code: 'unavailable', error: 'Down.'}});
    await expect(showDemoVessel(ann())).resolves.toBeUndefined();
    expect(getActiveVehicleId()).toBe(DEMO_VEHICLE_ID);
    expect(warn).toHaveBeenCalledOnce();
    warn.mockRestore();
  });
});

describe('the demo account and link', () => {
  it('knows the demo address in any case, and the link parameter', () => {
    expect(isDemoEmail('  Demo@Example.TEST ', 'demo@example.test')).toBe(true);
    expect(isDemoEmail('ann@example.test', 'demo@example.test')).toBe(false);
    // Without a demo account nobody is the demo user.
    expect(isDemoEmail('', '')).toBe(false);
    expect(isDemoLink('?demo=1&x=2')).toBe(true);
    expect(isDemoLink('?demo=true')).toBe(false);
    expect(withoutDemoLink('https://app.example.test/?view=alerts&demo=1#top')).toBe('/?view=alerts#top');
  });

  it.each([
    ['auth/user-not-found', DEMO_UNAVAILABLE],
    ['auth/invalid-credential', DEMO_UNAVAILABLE],
    ['auth/wrong-password', DEMO_UNAVAILABLE],
  ])('a sign-in refused with %s reads as the demo being unavailable', (code, sentence) => {
    expect(demoSignInError(Object.assign(new Error('Firebase: error'), {code}))).toBe(sentence);
  });

  it('another failure shows its message, or the demo’s own sentence', () => {
    expect(demoSignInError(new Error('The network is down.'))).toBe('The network is down.');
    expect(demoSignInError({})).toBe(DEMO_FAILED);
  });
});
