import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {floatPlanClock} from '../../testing/fake_cloud/routes/float_plans';
import {FakeCloud} from '../../testing/fake_cloud/server';
import type {Route} from '../route/route_model';
import {
  FloatPlanRefused,
  listFloatPlanShares,
  myFloatPlanAccessEnd,
  pruneFloatPlanShares,
  publishFloatPlan,
  readFloatPlan,
  shareEnd,
  shareFloatPlan,
  unshareFloatPlan,
  withdrawFloatPlan,
} from './api';

const VID = 'v1';
const HOUR = 3600_000;
let cloud: FakeCloud;
let now = 1_800_000_000_000;

const as = (who: 'ann' | 'bob') => ({
  workerBase: cloud.origin,
  getIdToken: async () => ACCOUNTS[who].idToken,
});

const route = (count: number): Route => ({
  id: 'r1',
  name: 'To the island',
  waypoints: Array.from({length: count}, (_, i) => ({
    id: `w${i}`,
    name: i === 0 ? 'Dock' : '',
    lat: 42 + i / 100,
    lon: -87,
    via: 'placed' as const,
  })),
  plannedSpeedKts: 6,
  departAt: 1_800_000_100_000.6,
  updatedAt: 0,
});

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  now = 1_800_000_000_000;
  floatPlanClock(cloud).now = () => now;
  cloud.documents.seed(`vehicles/${VID}`, {owner: 'ann', members: {ann: {role: 'coowner'}}}, ['ann']);
  cloud.documents.seed(`vehicles/${VID}/friends/bob`, {email: ACCOUNTS.bob.email}, ['ann', 'bob']);
});

describe('float plans', () => {
  it('publishes the route as sent and reads it back', async () => {
    await publishFloatPlan(VID, route(2), as('ann'));
    const sent = cloud.calls.find((call) => call.path === '/api/floatplan');
    expect(sent).toMatchObject({method: 'PUT', status: 200});
    expect(sent?.body).toEqual({
      vid: VID,
      id: 'r1',
      name: 'To the island',
      waypoints: [
        {id: 'w0', name: 'Dock', lat: 42, lon: -87},
        {id: 'w1', lat: 42.01, lon: -87},
      ],
      plannedSpeedKts: 6,
      departAt: 1_800_000_100_001,
    });
    const read = await readFloatPlan(VID, as('ann'));
    expect(read?.waypoints.map((w) => w.name)).toEqual(['Dock', '']);
    await withdrawFloatPlan(VID, as('ann'));
    expect(await readFloatPlan(VID, as('ann'))).toBeNull();
  });

  it('sends nothing for a route of no waypoints or too many', async () => {
    await expect(publishFloatPlan(VID, route(0), as('ann'))).rejects.toBeInstanceOf(FloatPlanRefused);
    await expect(publishFloatPlan(VID, route(501), as('ann'))).rejects.toBeInstanceOf(FloatPlanRefused);
    await expect(shareFloatPlan(VID, 'bob', null, now, {...as('ann'), now})).rejects.toBeInstanceOf(FloatPlanRefused);
    expect(cloud.calls).toEqual([]);
  });

  it('shares for a limited time: the friend reads the plan until the share ends', async () => {
    await publishFloatPlan(VID, route(2), as('ann'));
    const end = shareEnd(now, 365 * 24 * HOUR);
    expect(end - now).toBe(365 * 24 * HOUR);
    await shareFloatPlan(VID, 'bob', ACCOUNTS.bob.email, end, {...as('ann'), now});
    expect(await readFloatPlan(VID, as('bob'))).not.toBeNull();
    expect(await myFloatPlanAccessEnd(VID, {...as('bob'), uid: 'bob'})).toBe(end);
    expect(await listFloatPlanShares(VID, as('ann'))).toEqual([
      {friendUid: 'bob', startedAt: now, expiresAt: end, createdBy: 'ann', email: ACCOUNTS.bob.email},
    ]);

    now = end + 1;
    await pruneFloatPlanShares(VID, as('ann'));
    expect(await listFloatPlanShares(VID, as('ann'))).toEqual([]);
    await expect(readFloatPlan(VID, as('bob'))).rejects.toThrow();
    expect(await myFloatPlanAccessEnd(VID, {...as('bob'), uid: 'bob'})).toBeNull();
  });

  it('only gives shares to the vessel’s friends and removes them on request', async () => {
    await expect(shareFloatPlan(VID, 'carol', null, now + HOUR, {...as('ann'), now})).rejects.toMatchObject({
      status: 400,
    });
    await shareFloatPlan(VID, 'bob', null, now + HOUR, {...as('ann'), now});
    await unshareFloatPlan(VID, 'bob', as('ann'));
    expect(await listFloatPlanShares(VID, as('ann'))).toEqual([]);
  });

  it('clamps share durations', () => {
    expect([shareEnd(0, 60_000), shareEnd(0, 10 * 365 * 24 * HOUR), shareEnd(0, Number.NaN), shareEnd(0, -1)]).toEqual([
      HOUR,
      365 * 24 * HOUR,
      24 * HOUR,
      24 * HOUR,
    ]);
  });
});
