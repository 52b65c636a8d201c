// What the second walk found laid out wrong, in the built app at 800 × 600: a list the app numbers
// shows no browser numbers beside its own, the bug report's tick boxes stand one a line and its
// screenshot is attached through a button of the app's, and the account's deletion question opens
// in sight with an empty field, nothing in it that reads as already typed; on the Crew Sharing
// tab a refused invitation's reason and the question before a revoke open in sight.

import {describe, expect, it} from 'vitest';

import {AT, layBuiltApp} from '../testing/built_app';
import {inSightAndUncovered} from '../testing/contrast';

const app = layBuiltApp();

describe('at 800×600', () => {
  it('shows a route’s waypoints with the app’s numbers only', async () => {
    app.vessel({
      lt_trip_library: JSON.stringify({
        routes: [
          {
            id: 'r1',
            name: 'To the point',
            waypoints: [
              {id: 'w1', name: 'Victoria Inner Harbour', lat: AT.lat - 0.01, lon: AT.lon - 0.01, via: 'placed'},
              {id: 'w2', name: 'Point', lat: AT.lat + 0.01, lon: AT.lon + 0.01, via: 'placed'},
            ],
            updatedAt: 1,
          },
        ],
        trips: [],
      }),
    });
    const {page} = await app.open();
    await page.getByRole('button', {name: 'Trips'}).click();
    await page.getByRole('button', {name: 'I understand — this is not for navigation'}).click();
    await page.getByText('To the point').first().click();
    const list = page.locator('ol.route-card-placed').first();
    await list.waitFor();
    expect(await list.evaluate((ol) => getComputedStyle(ol).listStyleType)).toBe('none');
  });

  it('stands the bug report’s tick boxes one a line, and attaches through a button', async () => {
    app.vessel();
    const {page} = await app.open();
    await page.getByRole('button', {name: 'Help'}).click();
    await page.getByRole('button', {name: '🐞 Report a bug'}).click();
    const boxes = page.getByRole('group', {name: 'What to attach'}).getByRole('checkbox');
    await boxes.first().waitFor();
    const tops = await boxes.evaluateAll((inputs) =>
      inputs.map((input) => Math.round(input.getBoundingClientRect().top)),
    );
    expect(tops.length).toBeGreaterThan(1);
    expect(new Set(tops).size).toBe(tops.length);
    const attach = page.locator('label', {hasText: 'Attach a screenshot'});
    const look = await attach.evaluate((label) => {
      const input = label.querySelector('input[type="file"]') as HTMLInputElement;
      return {border: getComputedStyle(label).borderTopStyle, control: getComputedStyle(input).opacity};
    });
    expect(look).toEqual({border: 'solid', control: '0'});
  });

  it('opens the account’s deletion question in sight, its field empty', async () => {
    app.vessel();
    const {page} = await app.open();
    await page.getByRole('button', {name: 'Vessel and account menu'}).click();
    await page.getByRole('button', {name: '👤 Account Profile'}).click();
    await page.getByRole('button', {name: 'Delete account'}).click();
    const field = page.getByLabel('Type DELETE to confirm.');
    await field.waitFor();
    await expect.poll(async () => (await inSightAndUncovered(field)).inSight).toBe(true);
    expect(await field.getAttribute('placeholder')).toBeNull();
  });

  it('brings a refused invitation’s reason and the revoke question into sight', async () => {
    app.vessel();
    app.cloud.documents.seed('vehicles/v_owl000001', {
      lt_vessel_name: 'Sea Owl',
      lt_unit: 'metric',
      configRev: 2,
      allowedUsers: ['ann', 'bob'],
      owner: 'ann',
      members: {ann: {role: 'coowner', email: 'ann@example.test'}, bob: {role: 'control', email: 'bob@example.test'}},
    });
    const {page} = await app.open();
    await page.getByRole('button', {name: 'Vessel and account menu'}).click();
    await page.getByRole('button', {name: '⚙️ Manage Vessel'}).click();
    await page.getByRole('tab', {name: 'Crew Sharing'}).click();
    await page.getByLabel('Crew Member’s Email').fill('🐙@🐙.test');
    await page.getByRole('button', {name: 'Create Invite'}).click();
    const refused = page.getByText('Enter a valid email address');
    await refused.waitFor();
    await expect.poll(async () => (await inSightAndUncovered(refused)).inSight).toBe(true);
    await page.getByRole('button', {name: 'Revoke'}).click();
    const confirm = page.getByRole('button', {name: 'Revoke access'});
    await confirm.waitFor();
    await expect.poll(async () => inSightAndUncovered(confirm)).toEqual({inSight: true, uncovered: true});
  });
});
