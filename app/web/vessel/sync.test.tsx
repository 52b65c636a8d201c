// The vessel sync over the real feed of the fake cloud: the conflict banner, merged device lists,
// the push after an edit and its failures, the start choice, vessels gone from the cloud, the role
// on the active vessel and the demo vessel. Timers run on a clock the test moves.

import {act, screen, waitFor} from '@testing-library/react';
import {describe, expect, it, vi} from 'vitest';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {
  calls,
  cloud,
  configCalls,
  knownHere,
  layVesselSync,
  mount,
  PATH,
  seedVessel,
  services,
  VID,
} from '../testing/vessel_sync';
import {setVesselValue, VEHICLE_DEFAULT_CONFIG, vesselValue} from './config_keys';
import {acceptInvite} from './crew';
import {accessEnded} from './texts';
import {createLocalVehicle, getPendingCreateIds, getVehiclesMap} from './vehicle_manager';
import {readBase} from './vessel_keys';

layVesselSync();

describe('the cloud and this device both changed the vessel', () => {
  it('keeps the cloud’s value of the same key and says so in the banner', async () => {
    seedVessel({lt_unit: 'metric', configRev: 4});
    knownHere({}, {lt_unit: 'nautical'});
    mount();
    expect(
      await screen.findByText('⚠️ Not saved: unit changed on another device first, so that version was kept.'),
    ).toBeTruthy();
    expect(vesselValue('lt_unit')).toBe('metric');
    act(() => screen.getByRole('button', {name: 'Dismiss'}).click());
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('merges devices added on both sides in the cloud’s order and pushes them, with no banner', async () => {
    const c = {id: 'c', name: 'Battery'};
    const a = {id: 'a', name: 'Bilge'};
    const b = {id: 'b', name: 'Tank'};
    seedVessel({lt_devices: JSON.stringify([c, b]), configRev: 4});
    knownHere({lt_devices: JSON.stringify([c])}, {lt_devices: JSON.stringify([c, a])});
    mount();
    await waitFor(() => expect(configCalls()).toHaveLength(1));
    expect(JSON.parse(vesselValue('lt_devices'))).toEqual([c, b, a]);
    await waitFor(() => expect(JSON.parse(cloud.documents.peek('ann', PATH)?.lt_devices as string)).toEqual([c, b, a]));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('pushing', () => {
  it('pushes an edit about 2 s later, and asks the hub to refresh after a watch change', async () => {
    seedVessel();
    knownHere({}, {});
    const {advance} = mount();
    await waitFor(() => expect(localStorage.getItem('lt_my_role')).toBe('coowner'));
    act(() => setVesselValue('lt_unit', 'metric'));
    advance(1000);
    act(() => setVesselValue('lt_anchor_watch', '{"armed":true}'));
    advance(1999);
    expect(configCalls()).toEqual([]);
    advance(1);
    await waitFor(() => expect(configCalls()).toHaveLength(1));
    expect(configCalls()[0]?.body).toMatchObject({
      baseRev: 3,
      changed: {lt_unit: 'metric', lt_anchor_watch: '{"armed":true}'},
    });
    await waitFor(() => expect(services.refreshHub).toHaveBeenCalledWith(VID));
    await waitFor(() => expect(readBase(VID)?.rev).toBe(4));
  });

  it('after five "changed: []" answers says the change was not saved yet', async () => {
    seedVessel();
    knownHere({}, {lt_unit: 'metric'});
    cloud.override('POST /api/vehicles/:vid/config', () => ({changed: [], rev: 3}));
    mount();
    expect(
      await screen.findByText(
        '⚠️ Cloud sync failed: The vessel kept changing in the cloud; this change was not saved yet.',
      ),
    ).toBeTruthy();
    expect(configCalls()).toHaveLength(5);
    expect(vesselValue('lt_unit')).toBe('metric');
  });

  it('applies a later change from another device, and pushes nothing back', async () => {
    seedVessel();
    knownHere({}, {});
    const {advance} = mount();
    await waitFor(() => expect(localStorage.getItem('lt_my_role')).toBe('coowner'));
    act(() =>
      cloud.documents.write(PATH, {...(cloud.documents.peek('ann', PATH) ?? {}), lt_tz: 'Europe/Oslo', configRev: 4}),
    );
    await waitFor(() => expect(vesselValue('lt_tz')).toBe('Europe/Oslo'));
    advance(12000);
    advance(2000);
    expect(configCalls()).toEqual([]);
  });
});

describe('while the cloud is out of reach', () => {
  const UNREACHABLE = '☁️ The cloud can’t be reached — 1 change waits on this device, to be sent when it answers.';

  it('says so with the changes that wait, until the feed is back and the change sent', async () => {
    seedVessel();
    knownHere({}, {lt_unit: 'metric'});
    // Ann's standing as this device last knew it: what she may send is what waits.
    localStorage.setItem('lt_my_role', 'coowner');
    cloud.feed.refuseUpgrades(3);
    cloud.failNext('POST /api/vehicles/:vid/config', {status: 503, body: {error: 'Down for a moment.'}});
    const {advance} = mount();
    expect(await screen.findByText(UNREACHABLE)).toBeTruthy();
    // Each refused try keeps the line up; the one after them reaches the cloud.
    for (let tries = 1; tries <= 3; tries++) {
      await waitFor(() => expect(calls('/api/feed').length).toBeGreaterThanOrEqual(tries));
      expect(screen.getByText(UNREACHABLE)).toBeTruthy();
      advance(31000);
    }
    await waitFor(() => expect(screen.queryByText(/The cloud can’t be reached/)).toBeNull());
    advance(12000);
    await waitFor(() => expect(readBase(VID)?.values.lt_unit).toBe('metric'));
  });

  it('takes the failure down once the retry goes through', async () => {
    seedVessel();
    knownHere({}, {lt_unit: 'metric'});
    cloud.failNext('POST /api/vehicles/:vid/config', {status: 503, body: {error: 'Down for a moment.'}});
    const {advance} = mount();
    expect(await screen.findByText('⚠️ Cloud sync failed: Down for a moment.')).toBeTruthy();
    advance(12000);
    await waitFor(() => expect(configCalls()).toHaveLength(2));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(readBase(VID)?.values.lt_unit).toBe('metric');
  });
});

describe('joining a vessel again', () => {
  it.each([
    ['beside the vessel active here', true],
    ['as the vessel to start on, when none is active', false],
  ])('brings back a vessel this device once left, once its invitation is accepted, %s', async (_, hasOwn) => {
    if (hasOwn) {
      seedVessel();
      knownHere({}, {});
    }
    const TERN = 'v_tern00001';
    cloud.documents.seed(`vehicles/${TERN}`, {
      ...VEHICLE_DEFAULT_CONFIG,
      lt_vessel_name: 'Tern',
      configRev: 1,
      allowedUsers: ['bob'],
      owner: 'bob',
      members: {bob: {role: 'coowner', email: 'bob@example.test'}},
    });
    cloud.documents.seed('invites/i_tern', {
      vehicleId: TERN,
      vehicleName: 'Tern',
      role: 'control',
      invitedBy: 'bob',
      invitedByEmail: 'bob@example.test',
      inviteeEmail: 'ann@example.test',
      status: 'pending',
      createdAt: Date.now(),
      expiresAt: Date.now() + 86400000,
    });
    // Ann left Tern on this device before she was invited back.
    localStorage.setItem('lt_deleted_vehicles', JSON.stringify([TERN]));
    mount();
    if (hasOwn) await waitFor(() => expect(localStorage.getItem('lt_my_role')).toBe('coowner'));
    else await waitFor(() => expect(calls('/api/feed').length).toBeGreaterThan(0));
    await act(() =>
      acceptInvite(
        {id: 'i_tern', vehicleId: TERN},
        {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken},
      ),
    );
    await waitFor(() => expect(Object.keys(getVehiclesMap())).toContain(TERN));
    expect(localStorage.getItem('lt_active_vehicle_id')).toBe(hasOwn ? VID : TERN);
  });
});

describe('a member revoked and invited back', () => {
  it('is told the access ended, and taken aboard again as soon as the invitation is accepted', async () => {
    seedVessel({
      owner: 'bob',
      allowedUsers: ['bob', 'ann'],
      members: {bob: {role: 'coowner', email: 'bob@example.test'}, ann: {role: 'control', email: 'ann@example.test'}},
    });
    knownHere({}, {});
    mount();
    await waitFor(() => expect(localStorage.getItem('lt_my_role')).toBe('control'));
    // Bob revokes Ann: the cloud lists the vessel for her no more, and it leaves this device.
    const held = cloud.documents.peek('bob', PATH) as Record<string, unknown>;
    act(() =>
      cloud.documents.write(PATH, {
        ...held,
        allowedUsers: ['bob'],
        members: {bob: {role: 'coowner', email: 'bob@example.test'}},
      }),
    );
    await waitFor(() => expect(Object.keys(getVehiclesMap())).toEqual([]));
    expect(localStorage.getItem('lt_active_vehicle_id') ?? '').toBe('');
    expect(await screen.findByText(`⚠️ ${accessEnded(['Sea Owl'])}`)).toBeTruthy();
    cloud.documents.seed('invites/i_again', {
      vehicleId: VID,
      vehicleName: 'Sea Owl',
      role: 'control',
      invitedBy: 'bob',
      invitedByEmail: 'bob@example.test',
      inviteeEmail: 'ann@example.test',
      status: 'pending',
      createdAt: Date.now(),
      expiresAt: Date.now() + 86400000,
    });
    await act(() =>
      acceptInvite(
        {id: 'i_again', vehicleId: VID},
        {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken},
      ),
    );
    await waitFor(() => expect(localStorage.getItem('lt_active_vehicle_id')).toBe(VID));
    expect(Object.keys(getVehiclesMap())).toEqual([VID]);
  });
});

describe('the start', () => {
  it('takes the account’s default vessel and drops a fresh local profile the cloud never saw', async () => {
    seedVessel();
    cloud.documents.seed('vehicles/v_tern00001', {lt_vessel_name: 'Tern', allowedUsers: ['ann'], configRev: 1});
    cloud.documents.seed('users/ann', {startupMode: 'default', activeVehicleId: 'v_tern00001'});
    const fresh = createLocalVehicle('Draft', '');
    localStorage.setItem('lt_vessel_name', 'Draft');
    const resolved = vi.fn();
    window.addEventListener('cloud_startup_resolved', resolved);
    mount();
    await waitFor(() => expect(localStorage.getItem('lt_active_vehicle_id')).toBe('v_tern00001'));
    window.removeEventListener('cloud_startup_resolved', resolved);
    expect(resolved).toHaveBeenCalledOnce();
    expect(vesselValue('lt_vessel_name')).toBe('Tern');
    expect(Object.keys(getVehiclesMap()).sort()).toEqual([VID, 'v_tern00001']);
    expect(getPendingCreateIds()).not.toContain(fresh);
  });

  it('forgets a vessel the cloud no longer lists for the user', async () => {
    seedVessel();
    cloud.documents.seed('vehicles/v_tern00001', {lt_vessel_name: 'Tern', allowedUsers: ['ann'], configRev: 1});
    knownHere({}, {});
    mount();
    await waitFor(() => expect(Object.keys(getVehiclesMap()).sort()).toEqual([VID, 'v_tern00001']));
    act(() => cloud.documents.write(PATH, null));
    await waitFor(() => expect(Object.keys(getVehiclesMap())).toEqual(['v_tern00001']));
    expect(await screen.findByText(`⚠️ ${accessEnded(['Sea Owl'])}`)).toBeTruthy();
    expect(localStorage.getItem('lt_active_vehicle_id')).toBe('v_tern00001');
    expect(vesselValue('lt_vessel_name')).toBe('Tern');
  });
});

describe('the role on the active vessel', () => {
  const cases: [string, Record<string, unknown>, string, string, boolean][] = [
    ['a valid membership entry', {owner: 'bob', members: {ann: {role: 'admin'}}}, 'admin', '', false],
    ['ownership', {owner: 'ann', members: {ann: {role: 'monitor'}}}, 'monitor', '1', true],
    ['the legacy document', {owner: undefined, members: undefined, allowedUsers: ['ann', 'bob']}, 'coowner', '', false],
    ['an unknown role', {owner: 'bob', members: {ann: {role: 'captain'}}}, 'monitor', '', false],
    ['a missing membership entry', {owner: 'bob', members: {bob: {role: 'coowner'}}}, 'monitor', '', false],
  ];
  it.each(cases)('from %s', async (_name, doc, role, owner, fetchesSecrets) => {
    seedVessel({allowedUsers: ['ann', 'bob'], ...doc});
    knownHere({}, {});
    localStorage.setItem('lt_my_role', 'coowner');
    mount();
    await waitFor(() => expect(localStorage.getItem('lt_my_role')).toBe(role));
    await waitFor(() => expect(localStorage.getItem('lt_is_owner') ?? '').toBe(owner));
    if (fetchesSecrets) expect(services.fetchVesselSecrets).toHaveBeenCalledWith(VID);
    else expect(services.fetchVesselSecrets).not.toHaveBeenCalled();
  });

  it('a member who is a co-owner by entry has the secrets fetched once', async () => {
    seedVessel({allowedUsers: ['ann', 'bob'], owner: 'bob', members: {ann: {role: 'coowner'}}});
    knownHere({}, {});
    mount();
    await waitFor(() => expect(services.fetchVesselSecrets).toHaveBeenCalledOnce());
    act(() => cloud.documents.write(PATH, {...(cloud.documents.peek('ann', PATH) ?? {}), lt_tz: 'UTC'}));
    await waitFor(() => expect(vesselValue('lt_tz')).toBe('UTC'));
    expect(services.fetchVesselSecrets).toHaveBeenCalledOnce();
  });
});

describe('the demo vessel', () => {
  it('is read-only: an edit stays here, nothing is pushed or created', async () => {
    cloud.documents.seed('users/ann', {showDemoVessel: true});
    const {advance} = mount();
    await waitFor(() => expect(localStorage.getItem('lt_active_vehicle_id')).toBe('demo-vehicle'));
    act(() => setVesselValue('lt_unit', 'metric'));
    advance(2000);
    advance(12000);
    advance(15000);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(vesselValue('lt_unit')).toBe('metric');
    expect(cloud.calls.filter((c) => c.path.includes('demo-vehicle') || c.path === '/api/vehicles')).toEqual([]);
  });

  it('once removed here, the account’s flag does not bring it back', async () => {
    seedVessel();
    knownHere({}, {});
    localStorage.setItem('lt_deleted_vehicles', JSON.stringify(['demo-vehicle']));
    cloud.documents.seed('users/ann', {showDemoVessel: true});
    const resolved = vi.fn();
    window.addEventListener('cloud_startup_resolved', resolved);
    mount();
    await waitFor(() => expect(resolved).toHaveBeenCalledOnce());
    window.removeEventListener('cloud_startup_resolved', resolved);
    expect(Object.keys(getVehiclesMap())).toEqual([VID]);
  });
});
