// A valve's usage-history reset against the fake cloud: the confirmation, the months the cloud
// removed, and a refused or failed cloud copy after the local one is gone.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {provideCloudSession} from '../../cloud/session';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {UsageHistoryReset} from './UsageHistoryReset';

const VID = 'v_tern00001';
const VALVE = {id: 'lt_1', type: 'linktap_valve', name: 'Main valve', linktapDeviceId: 'LT9'};
const getIdToken = async () => ACCOUNTS.ann.idToken;
let cloud: FakeCloud;
let endSession: () => void;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann'], owner: 'ann'});
  localStorage.setItem('lt_active_vehicle_id', VID);
  localStorage.setItem('lt_usage_history_LT9', JSON.stringify({'2026-12-16T09:00:00.000Z': 2.5}));
  endSession = provideCloudSession({uid: () => 'ann', idToken: getIdToken});
});
afterEach(() => endSession());

async function resetWith(seedMonths: string[]) {
  for (const month of seedMonths) cloud.documents.seed(`vehicles/${VID}/history/LT9_${month}`, {month});
  const user = userEvent.setup();
  render(<UsageHistoryReset device={VALVE} cloud={{workerBase: cloud.origin, getIdToken}} />);
  await user.click(screen.getByRole('button', {name: 'Reset usage history…'}));
  expect(screen.getByText('This deletes the recorded usage history for this valve. Sure?')).toBeTruthy();
  await user.click(screen.getByRole('button', {name: 'Yes, reset it'}));
  return (await screen.findByRole('status')).textContent;
}

describe('resetting a valve’s usage history', () => {
  it.each([
    [[], 'Usage history cleared. The chart restarts with the next watering cycle.'],
    [['2026-12'], 'Usage history cleared (1 cloud month removed). The chart restarts with the next watering cycle.'],
    [
      ['2026-11', '2026-12'],
      'Usage history cleared (2 cloud months removed). The chart restarts with the next watering cycle.',
    ],
  ])('with cloud months %j says what went', async (months, line) => {
    expect(await resetWith(months)).toBe(line);
    expect(localStorage.getItem('lt_usage_history_LT9')).toBeNull();
    expect(cloud.documents.list('ann', `vehicles/${VID}/history`)).toEqual([]);
  });

  it.each([
    [
      {status: 403, body: {code: 'forbidden_role', error: 'Only admins.'}},
      'Local history cleared, but only an admin, co-owner or the owner can clear the cloud copy.',
    ],
    [
      {status: 500, body: {code: 'internal', error: 'Store unavailable'}},
      'Local history cleared, but the cloud copy could not be removed: Store unavailable. Try again with a connection.',
    ],
  ])('a refused cloud copy (%j) still clears the local one', async (reply, line) => {
    cloud.failNext('POST /api/history/rollup/reset', reply);
    expect(await resetWith(['2026-12'])).toBe(line);
    expect(localStorage.getItem('lt_usage_history_LT9')).toBeNull();
    expect(cloud.documents.list('ann', `vehicles/${VID}/history`)).toHaveLength(1);
  });

  it('Cancel keeps everything', async () => {
    const user = userEvent.setup();
    render(<UsageHistoryReset device={VALVE} cloud={{workerBase: cloud.origin, getIdToken}} />);
    await user.click(screen.getByRole('button', {name: 'Reset usage history…'}));
    await user.click(screen.getByRole('button', {name: 'Cancel'}));
    expect(screen.getByRole('button', {name: 'Reset usage history…'})).toBeTruthy();
    expect(localStorage.getItem('lt_usage_history_LT9')).not.toBeNull();
    expect(cloud.calls.filter((c) => c.path === '/api/history/rollup/reset')).toEqual([]);
  });
});
