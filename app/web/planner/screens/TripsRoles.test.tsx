// The Trips tab as each role sees it, with the routes' float plan in the fake cloud: who is offered
// changes, what a reader sees of a route, the default speed of a route without one, a refused
// planned speed, a deleted route's float plan, and who changed the library from elsewhere.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {floatPlanClock} from '../../testing/fake_cloud/routes/float_plans';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {noteKeyWriters} from '../../vessel/key_writers';
import {IS_OWNER_KEY, MY_ROLE_KEY, type Role} from '../../vessel/roles';
import {formatDateTime} from '../../vessel/time';
import {ACTIVE_VEHICLE_KEY, writeBase} from '../../vessel/vessel_keys';
import * as F from '../float_plan/texts';
import {PLANNER_SETTINGS_KEY} from '../route/planner_settings';
import type {Route, Waypoint} from '../route/route_model';
import {CURRENT_ROUTE_KEY, TRIP_LIBRARY_KEY} from '../route/trip_library';
import {NAV_ACK_KEY} from './NavAcknowledgement';
import type {PlannerServices} from './planner_services';
import {NO_TIME_SET_SPEED} from './RouteCard';
import {defaultSpeedNote} from './RouteView';
import {forgetTripsPlace, ROUTE_GONE, TripsScreen} from './TripsScreen';

const VID = 'v_roles1';
const NOW = 1_800_000_000_000;
let cloud: FakeCloud;

const wp = (id: string, lat: number, name: string): Waypoint => ({id, name, lat, lon: -70, via: 'placed'});
const route = (id: string, name: string, extra: Partial<Route> = {}): Route => ({
  id,
  name,
  waypoints: [wp(`${id}a`, 42, 'Salem'), wp(`${id}b`, 42.1, 'Beverly')],
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 1,
  ...extra,
});
const bay = route('bay', 'Bay run', {plannedSpeedKts: 6});
const cape = route('cape', 'Cape run');

const services = (): PlannerServices => ({
  search: async () => [],
  build: async () => null,
  checkDepths: async () => undefined,
  now: () => NOW,
  cloud: {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken},
});

const storeLibrary = (routes: Route[], trips: unknown[] = []) =>
  localStorage.setItem(TRIP_LIBRARY_KEY, JSON.stringify({routes, trips}));
const storedLibrary = () => JSON.parse(localStorage.getItem(TRIP_LIBRARY_KEY) ?? '{}') as {routes: Route[]};
const beAs = (role: Role, isOwner = false) => {
  localStorage.setItem(MY_ROLE_KEY, role);
  localStorage.setItem(IS_OWNER_KEY, isOwner ? '1' : '');
};
const show = () => render(<TripsScreen services={services()} onTripSettings={() => {}} />);
const publish = async (plan: Route) => {
  const answer = await fetch(`${cloud.origin}/api/floatplan`, {
    method: 'PUT',
    headers: {authorization: `Bearer ${ACCOUNTS.ann.idToken}`, 'content-type': 'application/json'},
    body: JSON.stringify({vid: VID, id: plan.id, name: plan.name, waypoints: plan.waypoints}),
  });
  expect(answer.status).toBe(200);
};
const published = () => cloud.documents.peek('ann', `vehicles/${VID}/floatPlan/current`);

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  floatPlanClock(cloud).now = () => NOW;
  cloud.documents.seed(`vehicles/${VID}`, {owner: 'ann', members: {ann: {role: 'coowner'}}}, ['ann']);
  forgetTripsPlace();
  sessionStorage.setItem(NAV_ACK_KEY, '1');
  localStorage.setItem(ACTIVE_VEHICLE_KEY, VID);
  localStorage.setItem(PLANNER_SETTINGS_KEY, JSON.stringify({draftM: 1.5}));
  storeLibrary([bay, cape], [{id: 't1', name: 'Summer', routeIds: ['bay', 'cape']}]);
});

describe('the roles', () => {
  const ROLES: [Role, boolean, string][] = [
    ['monitor_quiet', false, 'Monitor, no notifications'],
    ['monitor', false, 'Monitor only'],
    ['control', false, 'Monitor & Control'],
    ['admin', true, ''],
    ['coowner', true, ''],
  ];

  it.each(ROLES)('as %s, changes are offered: %s', async (role, mayChange, label) => {
    const user = userEvent.setup();
    beAs(role);
    show();
    const refusal = `You're “${label}” on this vessel, so you can't change its saved routes and trips.`;
    const library = screen.getByRole('region', {name: 'Library'});
    const offered = (name: string | RegExp) => within(library).queryAllByRole('button', {name}).length > 0;
    expect(offered('+ New route')).toBe(mayChange);
    expect(offered('Delete')).toBe(mayChange);
    expect(within(library).queryAllByRole('checkbox').length > 0).toBe(mayChange);
    // A route's link is for every member to pass on, as they may read the route.
    expect(within(library).getAllByRole('button', {name: '🔗 Share'})).toHaveLength(3);
    expect(screen.queryByText(refusal) !== null).toBe(!mayChange);

    await user.click(screen.getByRole('button', {name: /^Bay run/}));
    const editor = screen.getByRole('region', {name: 'Route editor'});
    expect(within(editor).queryByRole('textbox', {name: 'Route name'}) !== null).toBe(mayChange);
    expect(within(editor).queryByRole('spinbutton', {name: /^Planned speed/}) !== null).toBe(mayChange);
    expect(within(editor).queryByRole('button', {name: 'Auto-route'}) !== null).toBe(mayChange);
    expect(within(editor).queryByRole('combobox') !== null).toBe(mayChange);
    expect(within(editor).getByRole('button', {name: 'Check depths'})).toBeTruthy();
    expect(within(editor).getByRole('button', {name: '🔗 Share route'})).toBeTruthy();
    const plan = await within(editor).findByRole('region', {name: F.FLOAT_PLAN_TITLE});
    expect(within(plan).queryByRole('button', {name: F.PUBLISH}) !== null).toBe(mayChange);
    expect(
      within(plan).queryByText(
        `You're “${label}” on this vessel, so you can't publish, withdraw or share its float plan.`,
      ) !== null,
    ).toBe(!mayChange);
    if (!mayChange) {
      expect(within(editor).getByRole('heading', {name: 'Bay run'})).toBeTruthy();
      expect(within(plan).getByText(F.NOT_PUBLISHED)).toBeTruthy();
    }
    // Opening a route makes it the one being edited only for a member who may edit it.
    expect(localStorage.getItem(CURRENT_ROUTE_KEY) !== null).toBe(mayChange);

    await user.click(within(editor).getByRole('button', {name: '← All routes'}));
    await user.click(screen.getByRole('button', {name: /^Summer/}));
    expect(screen.queryByRole('textbox', {name: 'Trip name'}) !== null).toBe(mayChange);
    expect(storedLibrary().routes.map((r) => r.id)).toEqual(['bay', 'cape']);
  });

  it('keeps a reader on the route they opened, and says so when it is deleted elsewhere', async () => {
    const user = userEvent.setup();
    beAs('monitor');
    localStorage.setItem(CURRENT_ROUTE_KEY, JSON.stringify(bay));
    show();
    await user.click(screen.getByRole('button', {name: /^Cape run/}));
    expect(screen.getByRole('heading', {name: 'Cape run'})).toBeTruthy();
    // The owner's device deletes it: the library arrives from the cloud.
    storeLibrary([bay]);
    window.dispatchEvent(new Event('settings_updated'));
    expect(await screen.findByText(ROUTE_GONE)).toBeTruthy();
    expect(screen.queryByRole('heading', {name: 'Bay run'})).toBeNull();
    expect(JSON.parse(localStorage.getItem(CURRENT_ROUTE_KEY) ?? 'null').id).toBe('bay');
  });
});

describe('the speed of a route', () => {
  it('is the default speed of Trip Settings when the route has none, in the library, the route and its float plan', async () => {
    const user = userEvent.setup();
    beAs('coowner', true);
    localStorage.setItem(PLANNER_SETTINGS_KEY, JSON.stringify({draftM: 1.5, defaultSpeedKts: 5}));
    show();
    // 0.1° of latitude is 6 nm: 72 minutes at 5 kn, an hour at the bay run's own 6 kn.
    expect(screen.getByRole('button', {name: /^Cape run/}).textContent).toContain('1h 12m');
    expect(screen.getByRole('button', {name: /^Bay run/}).textContent).toContain('1h 0m');
    expect(screen.getByRole('button', {name: /^Summer/}).textContent).toContain('2h 12m');
    await user.click(screen.getByRole('button', {name: /^Cape run/}));
    expect(screen.queryByText(NO_TIME_SET_SPEED)).toBeNull();
    expect(screen.getByText(defaultSpeedNote('5.0 kn'))).toBeTruthy();
    expect(screen.getByText('1h 12m running')).toBeTruthy();
    await user.click(await screen.findByRole('button', {name: F.PUBLISH}));
    await waitFor(() => expect(published()?.plannedSpeedKts).toBe(5));
    // What is saved keeps no speed of its own: a new default times it anew.
    expect(storedLibrary().routes.find((r) => r.id === 'cape')?.plannedSpeedKts).toBeNull();
  });

  it.each([
    ['-3', '-3 is out of range — enter a number more than 0 and at most 80 kn, or leave it blank.'],
    ['0', '0 is out of range — enter a number more than 0 and at most 80 kn, or leave it blank.'],
    ['500', '500 is out of range — enter a number more than 0 and at most 80 kn, or leave it blank.'],
  ])('of %s is refused beside its field and not saved', async (typed, said) => {
    const user = userEvent.setup();
    beAs('admin');
    show();
    await user.click(screen.getByRole('button', {name: /^Bay run/}));
    const speed = screen.getByRole('spinbutton', {name: 'Planned speed (kn)'});
    await user.clear(speed);
    await user.type(speed, typed);
    await user.tab();
    expect(screen.getByRole('alert').textContent).toBe(said);
    expect(speed.getAttribute('aria-invalid')).toBe('true');
    expect(storedLibrary().routes.find((r) => r.id === 'bay')?.plannedSpeedKts).toBe(6);
    // Typing again takes the refusal away; a speed in range is saved.
    await user.clear(speed);
    expect(screen.queryByRole('alert')).toBeNull();
    await user.type(speed, '7');
    await user.tab();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(storedLibrary().routes.find((r) => r.id === 'bay')?.plannedSpeedKts).toBe(7);
  });
});

describe('a route with a published float plan', () => {
  it('takes its float plan with it when deleted, and says so', async () => {
    const user = userEvent.setup();
    beAs('coowner', true);
    await publish(cape);
    show();
    const row = screen.getByRole('button', {name: /^Cape run/}).closest('li') as HTMLElement;
    await user.click(within(row).getByRole('button', {name: 'Delete'}));
    // The question says so once the published plan is read.
    const asked = await within(row).findByRole('alertdialog', {
      name: 'Delete “Cape run”? This cannot be undone. It is a leg of 1 trip, which will be left with a gap. Its published float plan is withdrawn with it.',
    });
    await user.click(within(asked).getByRole('button', {name: 'Delete'}));
    expect((await screen.findByRole('status')).textContent).toBe(F.deletedWithdrawn('Cape run'));
    expect(published()).toBeNull();
    expect(storedLibrary().routes.map((r) => r.id)).toEqual(['bay']);
  });

  it('left without its route is shown to withdraw, to a member who may', async () => {
    const user = userEvent.setup();
    beAs('monitor');
    await publish(route('gone', 'Old run'));
    const first = show();
    const card = await screen.findByRole('region', {name: F.FLOAT_PLAN_TITLE});
    expect(within(card).getByText(F.orphanPlan('Old run'))).toBeTruthy();
    expect(within(card).queryByRole('button', {name: F.WITHDRAW})).toBeNull();
    expect(
      within(card).getByText(
        "You're “Monitor only” on this vessel, so you can't publish, withdraw or share its float plan.",
      ),
    ).toBeTruthy();
    first.unmount();

    beAs('coowner', true);
    show();
    const mine = await screen.findByRole('region', {name: F.FLOAT_PLAN_TITLE});
    await user.click(within(mine).getByRole('button', {name: F.WITHDRAW}));
    expect((await screen.findByRole('status')).textContent).toBe(F.WITHDRAWN);
    expect(published()).toBeNull();
    expect(screen.queryByRole('region', {name: F.FLOAT_PLAN_TITLE})).toBeNull();
  });
});

describe('a library changed elsewhere', () => {
  it('says who changed it and when, until this device changes it', async () => {
    const user = userEvent.setup();
    beAs('coowner', true);
    const before = {routes: [bay, cape], trips: []};
    writeBase(VID, {rev: 4, values: {lt_trip_library: JSON.stringify(before)}});
    const at = new Date(2027, 0, 15, 14, 5).getTime();
    noteKeyWriters(
      VID,
      {
        configRev: 5,
        configWrittenBy: 'bob',
        configWrittenAt: at,
        members: {bob: {role: 'admin', email: ACCOUNTS.bob.email}},
        lt_trip_library: JSON.stringify({routes: [bay], trips: []}),
      },
      'ann',
      NOW,
    );
    storeLibrary([bay]);
    show();
    expect(screen.getByText(`Last changed by ${ACCOUNTS.bob.email}, ${formatDateTime(at)}.`)).toBeTruthy();
    await user.click(
      within(screen.getByRole('button', {name: /^Bay run/}).closest('li') as HTMLElement).getByRole('button', {
        name: 'Delete',
      }),
    );
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', {name: 'Delete'}));
    expect(screen.queryByText(/^Last changed by /)).toBeNull();
  });
});
