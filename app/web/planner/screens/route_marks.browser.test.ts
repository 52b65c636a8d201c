// The depth marks on the route map in Chromium: a badge per stretch, each opening its card as
// text; the charted wreck with its distance; full screen left with Escape.

import {expect, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {mapPageBed, MAP_TEST_LIMIT as TEST_LIMIT, MAP_WAIT as WAIT} from '../../testing/map_page_bed';

const browser = browserForThisFile();
const bed = mapPageBed();

it(
  'badges each marked stretch and opens its card, marks the wreck and leaves full screen with Escape',
  async () => {
    const {page} = await browser.open();
    page.setDefaultTimeout(WAIT);
    await page.goto(`${bed.server.origin}/testing/pages/route_marks.html`);
    await page.locator('.mini-map[data-state="ready"]').waitFor({timeout: WAIT});
    const badges = page.locator('.route-map-badge');
    await expect
      .poll(() => badges.allTextContents(), {timeout: WAIT})
      .toEqual(['! No chart data', '! Too shallow', '! Obstruction']);
    await page.getByRole('button', {name: 'Too shallow'}).click();
    const card = page.getByRole('dialog', {name: 'Shallower than your boat needs'});
    expect(await card.locator('p').allTextContents()).toEqual([
      'The chart shows less water here than your draft plus the clearance you set under the keel.',
      'This stretch: about 0.39 nm. Shallowest charted depth: 0.90 m.',
    ]);
    await card.getByRole('button', {name: 'Close'}).click();

    await page.getByRole('button', {name: 'Wreck · 67 m off route'}).click();
    expect(await page.getByRole('dialog', {name: 'Wreck charted here'}).locator('p').first().textContent()).toBe(
      'A wreck is charted at this spot, 67 m from your route. The chart records no depth over it. It is always underwater. Your route does not pass within 50 m of it, so the route is not marked.',
    );

    await page.getByRole('button', {name: '⤢ Full screen'}).click();
    expect(await page.evaluate(() => document.body.style.overflow)).toBe('hidden');
    await page.keyboard.press('Escape');
    await page.getByRole('button', {name: '⤢ Full screen'}).waitFor();
    expect(await page.evaluate(() => document.body.style.overflow)).toBe('');
  },
  TEST_LIMIT,
);
