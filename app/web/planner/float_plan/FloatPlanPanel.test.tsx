import {render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, expect, it} from 'vitest';

import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {floatPlanClock} from '../../testing/fake_cloud/routes/float_plans';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {IS_OWNER_KEY, MY_ROLE_KEY} from '../../vessel/roles';
import {formatDateTime} from '../../vessel/time';
import type {Route} from '../route/route_model';
import {FloatPlanPanel} from './FloatPlanPanel';
import * as T from './texts';

const VID = 'v1';
const DAY = 24 * 3600_000;
let cloud: FakeCloud;
let now = 1_800_000_000_000;

const route = (count: number): Route => ({
  id: 'r1',
  name: '',
  waypoints: Array.from({length: count}, (_, i) => ({
    id: `w${i}`,
    name: '',
    lat: 42 + i / 100,
    lon: -87,
    via: 'placed' as const,
  })),
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 0,
});

const panel = (count: number) => (
  <FloatPlanPanel
    vid={VID}
    route={route(count)}
    now={() => now}
    cloud={{workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken}}
  />
);

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  now = 1_800_000_000_000;
  floatPlanClock(cloud).now = () => now;
  cloud.documents.seed(`vehicles/${VID}`, {owner: 'ann', members: {ann: {role: 'coowner'}}}, ['ann']);
  localStorage.setItem(MY_ROLE_KEY, 'coowner');
  localStorage.setItem(IS_OWNER_KEY, '1');
  cloud.documents.seed(`vehicles/${VID}/friends/bob`, {email: ACCOUNTS.bob.email}, ['ann', 'bob']);
});

it('has no route to send with one waypoint', async () => {
  render(panel(1));
  await screen.findByText(ACCOUNTS.bob.email);
  expect(screen.getByText(T.NO_ROUTE_TO_SEND)).toBeTruthy();
  expect((screen.getByRole('button', {name: T.PUBLISH}) as HTMLButtonElement).disabled).toBe(true);
  expect((screen.getByRole('button', {name: T.SHARE}) as HTMLButtonElement).disabled).toBe(true);
  expect(screen.getByText(T.FOOTNOTE + T.NOBODY_HAS_IT)).toBeTruthy();
});

it('publishes, then shares for a year with a friend', async () => {
  const user = userEvent.setup();
  render(panel(2));
  const noArrival =
    'This plan has no expected arrival — the route has no planned speed and no departure time, so nobody you share it with can tell when you are overdue.';
  expect(screen.getByText(noArrival)).toBeTruthy();
  await user.click(screen.getByRole('button', {name: T.PUBLISH}));
  expect((await screen.findByRole('status')).textContent).toBe(`${T.PUBLISHED} ${noArrival}`);
  expect(screen.getByRole('button', {name: T.PUBLISH_AGAIN})).toBeTruthy();
  await screen.findByText(ACCOUNTS.bob.email);
  await user.selectOptions(screen.getByRole('combobox', {name: T.SHARE_FOR}), '1 year');
  await user.click(screen.getByRole('button', {name: T.SHARE}));
  await waitFor(() => expect(screen.getByRole('status').textContent).toBe(T.sharedWith(ACCOUNTS.bob.email)));
  const share = cloud.calls.find((call) => call.path === '/api/floatplan/share');
  expect(share?.body).toEqual({vid: VID, friendUid: 'bob', email: ACCOUNTS.bob.email, expiresAt: now + 365 * DAY});
  expect(screen.getByRole('button', {name: T.STOP_SHARING})).toBeTruthy();
  expect(screen.queryByText(T.NOBODY_HAS_IT, {exact: false})).toBeNull();
});

it('remembers, when opened again, that this route is the live plan, until it is withdrawn', async () => {
  const user = userEvent.setup();
  const first = render(panel(2));
  await user.click(screen.getByRole('button', {name: T.PUBLISH}));
  await screen.findByRole('button', {name: T.PUBLISH_AGAIN});
  first.unmount();

  render(panel(2));
  expect(await screen.findByRole('button', {name: T.PUBLISH_AGAIN})).toBeTruthy();
  await user.click(screen.getByRole('button', {name: T.WITHDRAW}));
  expect(await screen.findByRole('button', {name: T.PUBLISH})).toBeTruthy();
  expect(screen.queryByRole('button', {name: T.WITHDRAW})).toBeNull();
});

it('says nothing of arrival for a route with a speed and a departure', () => {
  expect(T.noArrival({plannedSpeedKts: 6, departAt: now})).toBeNull();
  expect(T.noArrival({plannedSpeedKts: 6, departAt: null})).toBe(
    'This plan has no expected arrival — the route has no departure time, so nobody you share it with can tell when you are overdue.',
  );
});

it('offers to share again with a friend whose share ended', async () => {
  cloud.documents.seed(
    `vehicles/${VID}/floatPlanShares/bob`,
    {startedAt: now - DAY, expiresAt: now - 5 * 60_000, createdBy: 'ann'},
    ['ann', 'bob'],
  );
  cloud.override('POST /api/floatplan/shares/prune', () => {
    throw new Error('prune down');
  });
  render(panel(2));
  await screen.findByText(T.PRUNE_FAILED);
  await screen.findByRole('button', {name: T.SHARE});
  expect(screen.queryByRole('button', {name: T.STOP_SHARING})).toBeNull();
});

it('shows a member who may not change settings what is published and shared, and offers nothing', async () => {
  await fetch(`${cloud.origin}/api/floatplan`, {
    method: 'PUT',
    headers: {authorization: `Bearer ${ACCOUNTS.ann.idToken}`, 'content-type': 'application/json'},
    body: JSON.stringify({vid: VID, id: 'r1', waypoints: route(2).waypoints}),
  });
  cloud.documents.seed(
    `vehicles/${VID}/floatPlanShares/bob`,
    {startedAt: now, expiresAt: now + DAY, createdBy: 'ann', email: ACCOUNTS.bob.email},
    ['ann', 'bob'],
  );
  localStorage.setItem(MY_ROLE_KEY, 'control');
  localStorage.setItem(IS_OWNER_KEY, '');
  render(panel(2));
  expect(await screen.findByText(T.lastPublished(formatDateTime(now)))).toBeTruthy();
  expect(await screen.findByText(ACCOUNTS.bob.email)).toBeTruthy();
  expect(
    screen.getByText(
      "You're “Monitor & Control” on this vessel, so you can't publish, withdraw or share its float plan.",
    ),
  ).toBeTruthy();
  expect(screen.queryAllByRole('button')).toHaveLength(0);
  expect(screen.queryByRole('combobox')).toBeNull();
  // What publishing and sharing do is said to whoever may do them.
  expect(screen.queryByText(T.SNAPSHOT_NOTE)).toBeNull();
  expect(screen.queryByText(T.FOOTNOTE, {exact: false})).toBeNull();
  // Clearing out ended shares is a change too: a reader leaves it to the crew who may.
  expect(cloud.calls.filter((call) => call.path === '/api/floatplan/shares/prune')).toHaveLength(0);
});

it('says what the cloud refused for the role it knows, rather than only that it failed', async () => {
  const user = userEvent.setup();
  // This device still thinks Ann may; the cloud has made her a monitor.
  cloud.documents.seed(`vehicles/${VID}`, {owner: 'bob', members: {ann: {role: 'monitor'}, bob: {role: 'coowner'}}}, [
    'ann',
    'bob',
  ]);
  render(panel(2));
  await user.click(screen.getByRole('button', {name: T.PUBLISH}));
  expect((await screen.findByRole('status')).textContent).toBe(
    `${T.PUBLISH_FAILED} Watching members cannot publish float plans.`,
  );
});
