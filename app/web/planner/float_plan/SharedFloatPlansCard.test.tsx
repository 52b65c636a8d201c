import {act, render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, expect, it, vi} from 'vitest';

import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {floatPlanClock} from '../../testing/fake_cloud/routes/float_plans';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {MAP_UNAVAILABLE} from '../../ui/map/MiniMap';
import type {Route} from '../route/route_model';
import {publishFloatPlan, shareFloatPlan} from './api';
import {SHARED_TITLE, SharedFloatPlansCard} from './SharedFloatPlansCard';

const VID = 'v1';
let cloud: FakeCloud;
let now = 1_800_000_000_000;
const as = (name: 'ann' | 'bob') => ({workerBase: cloud.origin, getIdToken: async () => ACCOUNTS[name].idToken});

const plan: Route = {
  id: 'p1',
  name: '',
  waypoints: [
    {id: 'a', name: 'Salem', lat: 42.5, lon: -70.9, via: 'placed'},
    {id: 'b', name: '', lat: 42.6, lon: -70.9, via: 'placed'},
  ],
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 0,
};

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
  cloud.documents.seed(
    'friendInvites/i1',
    {vehicleId: VID, vehicleName: 'Sea Owl', friendUid: 'bob', status: 'accepted'},
    ['ann', 'bob'],
  );
  // A boat Bob is only invited by, and one whose plan he was never given: neither shows.
  cloud.documents.seed(
    'friendInvites/i2',
    {vehicleId: 'v2', vehicleName: 'Tern', friendUid: 'bob', status: 'pending'},
    ['bob'],
  );
  cloud.documents.seed('friendInvites/i3', {vehicleId: 'v3', friendUid: 'bob', status: 'accepted'}, ['bob']);
});

it('shows a friend’s plan until the access ends, within one clock step', async () => {
  vi.useFakeTimers({toFake: ['setInterval', 'clearInterval']});
  await publishFloatPlan(VID, plan, as('ann'));
  await shareFloatPlan(VID, 'bob', ACCOUNTS.bob.email, now + 60_000, {...as('ann'), now});
  render(<SharedFloatPlansCard uid="bob" now={() => now} cloud={as('bob')} />);
  const card = await screen.findByRole('region', {name: SHARED_TITLE});
  expect(card.querySelector('h3')?.textContent).toBe(`${SHARED_TITLE} 1`);
  expect(screen.getByRole('heading', {name: 'Salem → 42.6000° N, 70.9000° W'})).toBeTruthy();
  expect(screen.getByText(/^Sea Owl · published /)).toBeTruthy();
  expect(screen.getByText('6.0 nm')).toBeTruthy();
  expect(screen.getByText('No passage time in this plan')).toBeTruthy();
  expect(screen.getByText('To 42.6000° N, 70.9000° W · expected arrival not given in this plan')).toBeTruthy();
  expect(screen.getByText(/^Your access to this plan ends /)).toBeTruthy();

  await userEvent.click(screen.getByRole('button', {name: 'Show route'}));
  expect(screen.getByText(MAP_UNAVAILABLE)).toBeTruthy();
  expect([...card.querySelectorAll('.shared-plan-points li')].map((li) => li.textContent)).toEqual([
    'Salem 42.5000° N, 70.9000° W',
    '— 42.6000° N, 70.9000° W',
  ]);

  // The access ends; the next step of the card's clock hides the plan without reading again.
  now += 61_000;
  const reads = cloud.calls.length;
  act(() => vi.advanceTimersByTime(30_000));
  expect(screen.queryByRole('region', {name: SHARED_TITLE})).toBeNull();
  expect(cloud.calls.length).toBe(reads);
});

it('shows nothing to someone signed out or with no plan to read', async () => {
  const {container} = render(<SharedFloatPlansCard uid={null} cloud={as('bob')} />);
  expect(container.textContent).toBe('');
  render(<SharedFloatPlansCard uid="bob" now={() => now} cloud={as('bob')} />);
  // The invitations are read; with no plan published nothing qualifies.
  await vi.waitFor(() => expect(cloud.calls.some((call) => call.path === '/api/read')).toBe(true));
  expect(screen.queryByRole('region', {name: SHARED_TITLE})).toBeNull();
});
