// The built page in the desktop window's 800×600, signed in against the fake cloud, while the anchor
// drags under a quiet mode that silences it: the alarm's row says it makes no sound, the bars above
// the header stay short, the quiet bar keeps to one line, and hiding it leaves the header's
// reminder in sight; the Quiet Mode screen says what each mode silences and how long it holds.

import type {Page} from 'playwright-core';
import {afterAll, beforeAll, beforeEach, expect, inject, it} from 'vitest';

import {config} from '../../base/config';
import {browserForThisFile} from '../../testing/browser';
import {contentPolicy} from '../../testing/content_policy';
import {contrastProblems, inSightAndUncovered} from '../../testing/contrast';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {PageServer} from '../../testing/page_server';

const browser = browserForThisFile();
let cloud: FakeCloud;
let server: PageServer;

beforeAll(async () => {
  // The built page calls the cloud and the sign-in stand-in at its built-in address.
  cloud = await FakeCloud.start({port: Number(new URL(config.cloudApiBase).port)});
  server = await PageServer.start(
    inject('webDist'),
    contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}),
  );
});
afterAll(async () => {
  await server?.close();
  await cloud?.close();
});

const M_PER_DEG = (6371000 * Math.PI) / 180;

beforeEach(() => {
  cloud.reset();
  const now = Date.now();
  cloud.documents.seed('vehicles/v_owl000001', {
    lt_vessel_name: 'Sea Owl',
    lt_unit: 'metric',
    allowedUsers: ['ann'],
    owner: 'ann',
    members: {ann: {role: 'coowner', email: ACCOUNTS.ann.email}},
    lt_devices: JSON.stringify([{id: 'ovi_gps_a', type: 'gps_source', gpsSource: 'nmea', name: 'NMEA feed'}]),
    lt_anchor_watch: JSON.stringify({lat: 50, lon: -4, radiusM: 30, armedTs: now - 60000, src: 'nmea'}),
    lt_vehicle_location: JSON.stringify({lat: 50 + 67 / M_PER_DEG, lon: -4, acc: 5, ts: now, src: 'nmea'}),
    configRev: 3,
  });
  cloud.documents.seed('users/ann', {quietMode: 'all'});
});

async function signedIn(page: Page): Promise<void> {
  await page.goto(`${server.origin}/`);
  await page.getByLabel('Email', {exact: true}).fill(ACCOUNTS.ann.email);
  await page.getByLabel('Password', {exact: true}).fill(ACCOUNTS.ann.password);
  await page.getByRole('button', {name: 'Sign In', exact: true}).click();
}

const box = (page: Page, selector: string) =>
  page
    .locator(selector)
    .first()
    .evaluate((element) => {
      const {top, bottom, height} = element.getBoundingClientRect();
      return {top, bottom, height};
    });

it('says the dragging alarm makes no sound, keeps the bars short, and the reminder once the bar hides', async () => {
  const {page} = await browser.open({desktopShell: true, width: 800, height: 600});
  await signedIn(page);
  const row = page.locator('.watch-alarm-row', {hasText: 'Anchor alarm:'});
  await row.waitFor();
  await expect
    .poll(() => row.textContent())
    .toContain(
      'Vessel is 67 m from the anchor point — outside the 30 m swing radius. · started just now · 🔕 no sound (Quiet Mode)',
    );
  await page.getByRole('button', {name: 'Silent mode — Silence all Alarms'}).waitFor();

  // One line for the quiet bar, and the header close under the two bars.
  const quiet = await box(page, '.quiet-mode-banner');
  expect(quiet.height).toBeLessThanOrEqual(44);
  const header = await box(page, '.app-header');
  expect(header.top).toBeLessThanOrEqual(100);
  const reminder = page.getByRole('button', {name: 'Quiet Mode is on: Silence all Alarms'});
  expect(await inSightAndUncovered(reminder)).toEqual({inSight: true, uncovered: true});
  expect(await contrastProblems(page, '.watch-alarm-banner')).toEqual([]);
  expect(await contrastProblems(page, '.quiet-mode-banner')).toEqual([]);

  await page.getByRole('button', {name: 'Hide until the app is next opened'}).click();
  expect(await page.locator('.quiet-mode-banner').count()).toBe(0);
  // Quiet mode is still on, and the header says so where it always is.
  expect(await inSightAndUncovered(reminder)).toEqual({inSight: true, uncovered: true});
  await reminder.click();
  await page.getByRole('group', {name: 'Quiet Mode'}).waitFor();
});

it('says on the Quiet Mode screen what each mode silences and how long it holds, readable at 800×600', async () => {
  const {page} = await browser.open({desktopShell: true, width: 800, height: 600});
  await signedIn(page);
  await page.getByRole('button', {name: 'Quiet Mode is on: Silence all Alarms'}).click();
  const group = page.getByRole('group', {name: 'Quiet Mode'});
  await group.waitFor();
  for (const text of [
    'Nothing sounds on your devices — not even a flood, security, anchor or vessel-moved alarm.',
    'Flood, security, anchor and vessel-moved alarms still sound.',
    'Every alarm sounds.',
    'The mode holds on every device you are signed in on until you choose another one here.',
  ]) {
    expect(await inSightAndUncovered(group.getByText(text, {exact: false}))).toEqual({inSight: true, uncovered: true});
  }
  expect(await contrastProblems(page, '.quiet-mode-screen')).toEqual([]);
});
