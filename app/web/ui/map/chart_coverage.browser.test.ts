// The chart view in Chromium over the loopback cloud's vector chart tiles: moving from open sea
// onto a charted harbour takes the coverage from nothing charted, through part, to all of it.

import {beforeEach, expect, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {chartTiles} from '../../testing/fake_cloud/routes/map_tiles';
import {mapPageBed, MAP_TEST_LIMIT as TEST_LIMIT, MAP_WAIT as WAIT} from '../../testing/map_page_bed';

const browser = browserForThisFile();
const bed = mapPageBed();
beforeEach(() => {
  Object.assign(chartTiles(bed.cloud), {
    meta: {maxZoom: 10, numTiles: 7},
    // The harbour: charted water east of 70° W.
    areas: [{box: [-70, 41.9, -69.4, 42.5], drval1: 5}],
  });
});

it(
  'says nothing is charted at sea, then part, then that the harbour is charted',
  async () => {
    const {page} = await browser.open();
    page.setDefaultTimeout(WAIT);
    await page.goto(`${bed.server.origin}/testing/pages/chart_map.html`);
    await page.locator('.mini-map[data-state="ready"]').waitFor({timeout: WAIT});
    const chip = page.locator('.mini-map-chip');
    await expect.poll(() => chip.textContent(), {timeout: WAIT}).toBe('No nautical chart for this area');
    expect(chartTiles(bed.cloud).requests.length).toBeGreaterThan(0);
    await page.getByRole('button', {name: 'Map layers'}).click();
    const here = page.locator('.mini-map-here');
    expect(await here.textContent()).toBe(
      'No nautical chart here. Hatched paper means nothing is charted, not open water.',
    );

    await page.evaluate(() => window.__chart?.moveTo(42.2, -70));
    await expect.poll(() => chip.textContent(), {timeout: WAIT}).toBe('Hatched areas: no nautical chart');

    await page.evaluate(() => window.__chart?.moveTo(42.2, -69.7));
    await expect.poll(() => here.textContent(), {timeout: WAIT}).toBe('Chart here: NOAA ENC · charted depths and aids');
    expect(await chip.count()).toBe(0);
  },
  TEST_LIMIT,
);
