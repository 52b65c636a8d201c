// The chart view in Chromium over the loopback cloud's vector chart tiles: moving from open sea
// onto a charted harbour takes the coverage from nothing charted, through part, to all of it.

import {afterAll, beforeAll, beforeEach, expect, inject, it} from 'vitest';

import {config} from '../../base/config';
import {browserForThisFile} from '../../testing/browser';
import {contentPolicy} from '../../testing/content_policy';
import {chartTiles} from '../../testing/fake_cloud/routes/map_tiles';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {PageServer} from '../../testing/page_server';

const browser = browserForThisFile();
// Software WebGL draws slowly on a busy machine: waits follow the page, with room far above the
// few seconds a map takes on an idle one.
const WAIT = 90_000;
const TEST_LIMIT = 240_000;
let cloud: FakeCloud;
let server: PageServer;

beforeAll(async () => {
  cloud = await FakeCloud.start({port: Number(new URL(config.cloudApiBase).port)});
  server = await PageServer.start(
    inject('testPages'),
    contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}),
  );
});
beforeEach(() => {
  cloud.reset();
  Object.assign(chartTiles(cloud), {
    meta: {maxZoom: 10, numTiles: 7},
    // The harbour: charted water east of 70° W.
    areas: [{box: [-70, 41.9, -69.4, 42.5], drval1: 5}],
  });
});
afterAll(async () => {
  await server?.close();
  await cloud?.close();
});

it(
  'says nothing is charted at sea, then part, then that the harbour is charted',
  async () => {
    const {page} = await browser.open();
    page.setDefaultTimeout(WAIT);
    await page.goto(`${server.origin}/testing/pages/chart_map.html`);
    await page.locator('.mini-map[data-state="ready"]').waitFor({timeout: WAIT});
    const chip = page.locator('.mini-map-chip');
    await expect.poll(() => chip.textContent(), {timeout: WAIT}).toBe('No nautical chart for this area');
    expect(chartTiles(cloud).requests.length).toBeGreaterThan(0);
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
