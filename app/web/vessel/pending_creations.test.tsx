// Creating in the cloud a vessel made here: the vessel and then its owner record, still active
// after a reload; a refusal tried again later with a growing wait, and said in the banner.

import {act, screen, waitFor} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {calls, cloud, create, layVesselSync, mount} from '../testing/vessel_sync';
import {vesselValue} from './config_keys';
import {forgetPageCreates, getPendingCreateIds, getVehiclesMap, pendingCreateRetry} from './vehicle_manager';
import {readBase} from './vessel_keys';

layVesselSync();

describe('a vessel made here', () => {
  it('is created in the cloud with its owner record, and is still active after a reload', async () => {
    const first = mount();
    await waitFor(() => expect(calls('/api/read').length + cloud.feed.received.length).toBeGreaterThan(0));
    const vid = create('Sea Breeze', 'boat');
    await waitFor(() => expect(calls(`/api/vehicles/${vid}/members/ensure-owner`)).toHaveLength(1));
    const [created] = calls('/api/vehicles');
    expect(created).toMatchObject({method: 'POST', status: 200, body: {vid}});
    expect((created?.body as {config: Record<string, string>} | undefined)?.config).toMatchObject({
      lt_vessel_name: 'Sea Breeze',
      lt_vehicle_type: 'boat',
      lt_devices: '[]',
    });
    expect(cloud.calls.findIndex((c) => c.path === '/api/vehicles')).toBeLessThan(
      cloud.calls.findIndex((c) => c.path.endsWith('/ensure-owner')),
    );
    expect(getPendingCreateIds()).toEqual([]);
    expect(readBase(vid)?.rev).toBe(0);
    expect(cloud.documents.peek('ann', `vehicles/${vid}`)).toMatchObject({owner: 'ann', allowedUsers: ['ann']});
    // The owner record arrives: the user owns the vessel.
    await waitFor(() => expect(localStorage.getItem('lt_is_owner')).toBe('1'));
    expect(localStorage.getItem('lt_my_role')).toBe('coowner');

    first.unmount();
    forgetPageCreates();
    const again = mount();
    await waitFor(() => expect(Object.keys(getVehiclesMap())).toEqual([vid]));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(localStorage.getItem('lt_active_vehicle_id')).toBe(vid);
    expect(vesselValue('lt_vessel_name')).toBe('Sea Breeze');
    expect(calls('/api/vehicles')).toHaveLength(1);
    again.unmount();
  });

  it('a creation that fails is tried again later, and says so', async () => {
    cloud.failNext('POST /api/vehicles', {status: 503, body: {code: 'unavailable', error: 'Down for a moment.'}});
    const {advance} = mount();
    const vid = create('Sea Breeze', 'boat');
    expect(await screen.findByText('⚠️ Cloud sync failed: Down for a moment.')).toBeTruthy();
    expect(getPendingCreateIds()).toEqual([vid]);
    advance(15000);
    await waitFor(() => expect(calls('/api/vehicles').map((c) => c.status)).toEqual([503, 200]));
    await waitFor(() => expect(getPendingCreateIds()).toEqual([]));
  });
});

it('each refusal doubles the wait before the next try', async () => {
  cloud.failNext('POST /api/vehicles', {status: 503, body: {code: 'unavailable', error: 'Down for a moment.'}}, 3);
  const {advance, clock} = mount();
  const vid = create('Sea Breeze', 'boat');
  const madeAt = clock.now();
  const refused = () => calls('/api/vehicles').filter((c) => c.status === 503).length;
  await waitFor(() => expect(pendingCreateRetry(vid)).toEqual({delayMs: 15000, notBefore: madeAt + 15000}));
  advance(15000);
  await waitFor(() => expect(pendingCreateRetry(vid)).toEqual({delayMs: 30000, notBefore: madeAt + 45000}));
  advance(30000);
  await waitFor(() => expect(pendingCreateRetry(vid)).toEqual({delayMs: 60000, notBefore: madeAt + 105000}));
  expect(refused()).toBe(3);
  advance(60000);
  await waitFor(() => expect(getPendingCreateIds()).toEqual([]));
  expect(calls('/api/vehicles').map((c) => c.status)).toEqual([503, 503, 503, 200]);
});
