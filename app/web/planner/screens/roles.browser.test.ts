// The owner's routes, float plan and position shares as each role of Ann's meets them in the built
// app at 800 × 600, on Bob's vessel: who is offered to change the routes and to publish, withdraw
// or share the float plan (a role that may change the vessel's settings), who may share the boat's
// position outside the crew (a role that may add friends), and the sentence naming the role for
// everyone else; the library in the cloud is as Bob left it.

import type {Page} from 'playwright-core';
import {describe, expect, it} from 'vitest';
import {AT, layBuiltApp, VESSEL_ID} from '../../testing/built_app';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {seedPublicShare} from '../../testing/fake_cloud/routes/community';
import {VEHICLE_DEFAULT_CONFIG} from '../../vessel/config_keys';
import {roleName} from '../../vessel/role_limits';
import {can, type Role} from '../../vessel/roles';
import * as F from '../float_plan/texts';

const app = layBuiltApp();

const ROUTE = {
  id: 'r1',
  name: 'To the point',
  waypoints: [
    {id: 'w1', name: 'Harbour', lat: AT.lat - 0.01, lon: AT.lon - 0.01, via: 'placed'},
    {id: 'w2', name: 'Point', lat: AT.lat + 0.01, lon: AT.lon + 0.01, via: 'placed'},
  ],
  plannedSpeedKts: 5,
  departAt: null,
  updatedAt: 1,
};
const LIBRARY = JSON.stringify({routes: [ROUTE], trips: []});

/** Bob's vessel, Ann a member of it in `role` (or its owner). */
function bobsVessel(role: Role | 'owner'): void {
  const owner = role === 'owner' ? 'ann' : 'bob';
  app.cloud.documents.seed(`vehicles/${VESSEL_ID}`, {
    ...VEHICLE_DEFAULT_CONFIG,
    lt_vessel_name: 'Sea Owl',
    lt_vehicle_type: 'boat',
    lt_unit: 'metric',
    lt_trip_library: LIBRARY,
    configRev: 1,
    allowedUsers: ['ann', 'bob'],
    owner,
    members: {
      ann: {role: role === 'owner' ? 'coowner' : role, email: ACCOUNTS.ann.email},
      bob: {role: 'coowner', email: ACCOUNTS.bob.email},
    },
  });
}

/** Bob publishes the route as the float plan, as his own device would. */
async function bobPublishes(): Promise<void> {
  const answer = await fetch(`${app.cloud.origin}/api/floatplan`, {
    method: 'PUT',
    headers: {authorization: `Bearer ${ACCOUNTS.bob.idToken}`, 'content-type': 'application/json'},
    body: JSON.stringify({vid: VESSEL_ID, id: ROUTE.id, name: ROUTE.name, waypoints: ROUTE.waypoints}),
  });
  expect(answer.status).toBe(200);
}

const offered = async (page: Page, name: string) => (await page.getByRole('button', {name, exact: true}).count()) > 0;

// The roles of the capability table, weakest first, and the owner.
const ROLES: (Role | 'owner')[] = ['monitor_quiet', 'monitor', 'control', 'admin', 'coowner', 'owner'];

describe('routes, float plans and position shares by role', () => {
  it.each(ROLES)('as %s', async (role) => {
    bobsVessel(role);
    await bobPublishes();
    seedPublicShare(app.cloud, VESSEL_ID, 'bob', Date.now() + 3600_000);
    const standing = {role: role === 'owner' ? ('coowner' as const) : role, isOwner: role === 'owner'};
    const mayChange = can(standing, 'change_settings');
    const mayShare = can(standing, 'add_friend');
    const {page} = await app.open();

    await page.getByRole('button', {name: 'Trips'}).click();
    await page.getByRole('button', {name: 'I understand — this is not for navigation'}).click();
    await page.getByRole('button', {name: /^To the point/}).waitFor();
    const refusal = (what: string) => `You're “${roleName(standing)}” on this vessel, so you can't ${what}.`;
    expect({
      newRoute: await offered(page, '+ New route'),
      delete: await offered(page, 'Delete'),
      said: (await page.getByText(refusal('change its saved routes and trips')).count()) > 0,
    }).toEqual({newRoute: mayChange, delete: mayChange, said: !mayChange});

    await page.getByRole('button', {name: /^To the point/}).click();
    const plan = page.getByRole('region', {name: F.FLOAT_PLAN_TITLE});
    await plan.getByText(/^Last published /).waitFor();
    expect({
      rename: (await page.getByRole('textbox', {name: 'Route name'}).count()) > 0,
      publish: await offered(page, F.PUBLISH_AGAIN),
      withdraw: await offered(page, F.WITHDRAW),
      said: (await plan.getByText(refusal(F.PLAN_ACTIONS)).count()) > 0,
    }).toEqual({rename: mayChange, publish: mayChange, withdraw: mayChange, said: !mayChange});

    await page.getByRole('button', {name: 'Community'}).click();
    await page.getByRole('button', {name: 'People'}).click();
    const shares = page.getByRole('heading', {name: /^Share location · 1 active/});
    await shares.waitFor();
    const card = shares.locator('..');
    expect({
      stop: (await card.getByRole('button', {name: 'Stop'}).count()) > 0,
      said: (await card.getByText(refusal('share the boat’s position outside the crew')).count()) > 0,
    }).toEqual({stop: mayShare, said: !mayShare});

    // Nothing of the library was pushed by a role that may not change it.
    const doc = app.cloud.documents.peek('bob', `vehicles/${VESSEL_ID}`);
    expect(doc?.lt_trip_library).toBe(LIBRARY);
  });
});
