// The map in Chromium under the app's policy: drawn with software WebGL from the loopback tile
// host, with its marker and its zoom buttons reporting the zoom; and the chart view, with what the
// layers control says of it and the view chosen kept.

import {expect, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {tileRequests} from '../../testing/fake_cloud/routes/map_tiles';
import {mapPageBed, MAP_TEST_LIMIT as TEST_LIMIT, MAP_WAIT as WAIT} from '../../testing/map_page_bed';

const browser = browserForThisFile();
const bed = mapPageBed();

it(
  'draws the tiles, the marker and the zoom buttons',
  async () => {
    const {page} = await browser.open();
    page.setDefaultTimeout(WAIT);
    await page.goto(`${bed.server.origin}/testing/pages/map.html`);
    await page.locator('.mini-map[data-state="ready"]').waitFor({timeout: WAIT});
    await expect.poll(() => tileRequests(bed.cloud).length, {timeout: WAIT}).toBeGreaterThan(0);
    await page.getByRole('button', {name: 'Anchor'}).waitFor();
    // The fit to the box settles on a zoom of its own, which is reported.
    await expect.poll(() => page.evaluate(() => window.__map?.zooms.length ?? 0), {timeout: WAIT}).toBeGreaterThan(0);
    const before = await page.evaluate(() => window.__map?.zooms.at(-1) ?? 0);
    await page.getByRole('button', {name: 'Zoom out'}).click();
    await expect.poll(() => page.evaluate(() => window.__map?.zooms.at(-1)), {timeout: WAIT}).toBe(before - 1);
    expect(await page.locator('.mini-map-attribution').textContent()).toBe('© OpenStreetMap');
  },
  TEST_LIMIT,
);

it(
  'says what the chart view shows and keeps the chosen view',
  async () => {
    const {page} = await browser.open();
    page.setDefaultTimeout(WAIT);
    await page.goto(`${bed.server.origin}/testing/pages/map.html?view=chart`);
    await page.locator('.mini-map[data-state="ready"]').waitFor({timeout: WAIT});
    expect(await page.locator('.mini-map-attribution').textContent()).toBe(
      '© OpenStreetMap · NOAA — not for navigation',
    );
    await page.getByRole('button', {name: 'Map layers'}).click();
    // Without the prepared chart's metadata the chart is NOAA's own render.
    await page.getByText('Chart here: NOAA’s own chart render').waitFor({timeout: WAIT});
    const seamarks = page.getByRole('checkbox', {name: /Seamarks \(OpenSeaMap\)/});
    expect([await seamarks.isDisabled(), await seamarks.isChecked()]).toEqual([true, false]);
    await page.getByRole('radio', {name: 'Satellite'}).check();
    await page.getByText('Satellite: USGS/USDA imagery · US only · blurs past zoom 16').waitFor();
    expect(await page.locator('.mini-map-attribution').textContent()).toBe('USGS/USDA imagery');
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem('lt_map_view'))) ?? '{}')).toMatchObject({
      view: 'satellite',
    });
  },
  TEST_LIMIT,
);
