// The built page in the desktop window's 800×600, signed in against the fake cloud, while the anchor
// drags under a quiet mode that silences it: the alarm's row says it makes no sound, the bars above
// the header stay short, the quiet bar keeps to one line, and hiding it leaves the header's
// reminder in sight; the Quiet Mode screen says what each mode silences and how long it holds.

import type {Page} from 'playwright-core';
import {beforeEach, expect, it} from 'vitest';
import {layBuiltApp, MAST_GPS} from '../../testing/built_app';
import {contrastProblems, inSightAndUncovered} from '../../testing/contrast';

const app = layBuiltApp();
const M_PER_DEG = (6371000 * Math.PI) / 180;

beforeEach(() => {
  const now = Date.now();
  app.vessel({
    lt_devices: JSON.stringify([MAST_GPS]),
    lt_anchor_watch: JSON.stringify({lat: 50, lon: -4, radiusM: 30, armedTs: now - 60000, src: 'nmea'}),
    lt_vehicle_location: JSON.stringify({lat: 50 + 67 / M_PER_DEG, lon: -4, acc: 5, ts: now, src: 'nmea'}),
  });
  app.cloud.documents.seed('users/ann', {quietMode: 'all'});
});

const box = (page: Page, selector: string) =>
  page
    .locator(selector)
    .first()
    .evaluate((element) => {
      const {top, bottom, height} = element.getBoundingClientRect();
      return {top, bottom, height};
    });

it('says the dragging alarm makes no sound, keeps the bars short, and the reminder once the bar hides', async () => {
  const {page} = await app.open();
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
  const {page} = await app.open();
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
