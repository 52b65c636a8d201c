// The map's set-up and lifetime in Chromium: the sentence in its place where WebGL is missing (and
// no tile asked), the line that its tiles cannot be had (the server failing while online, or this
// device offline; the marks drawn all the same), and a map that settles when the chart host refuses
// its tiles last.

import {expect, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {Reply} from '../../testing/fake_cloud/reply';
import {tileRequests} from '../../testing/fake_cloud/routes/map_tiles';
import {mapPageBed, MAP_TEST_LIMIT as TEST_LIMIT, MAP_WAIT as WAIT} from '../../testing/map_page_bed';

const browser = browserForThisFile();
const bed = mapPageBed();

it(
  'says so where the device cannot draw WebGL',
  async () => {
    const {page, context} = await browser.open();
    page.setDefaultTimeout(WAIT);
    await context.addInitScript(() => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
        if (kind.startsWith('webgl')) return null;
        return (original as (...args: unknown[]) => RenderingContext | null).call(this, kind, ...rest);
      } as typeof original;
    });
    await page.goto(`${bed.server.origin}/testing/pages/map.html`);
    await page.getByText('This device can’t display the map. Everything else still works.').waitFor();
    expect(tileRequests(bed.cloud)).toEqual([]);
  },
  TEST_LIMIT,
);

it(
  'says when its tiles cannot be had',
  async () => {
    bed.cloud.override('GET /test-tiles/osm/:z/:x/:y', () => new Reply(503, {error: 'offline'}));
    const {page} = await browser.open();
    page.setDefaultTimeout(WAIT);
    await page.goto(`${bed.server.origin}/testing/pages/map.html`);
    // Online, the tile server is what fails, not the connection; offline (as the browser is in a
    // namespace of loopback alone), the connection.
    const online = await page.evaluate(() => navigator.onLine);
    await page
      .getByText(
        online ? /^Map tiles could not be loaded — the map server is not answering\./ : 'Map tiles unavailable offline',
      )
      .waitFor({timeout: WAIT});
    // Without tiles the map still draws its marks.
    await page.locator('.mini-map[data-state="ready"]').waitFor({timeout: WAIT});
    await page.getByRole('button', {name: 'Anchor'}).waitFor();
    // The device goes offline: that is why now.
    await page.context().setOffline(true);
    await page.getByText('Map tiles unavailable offline').waitFor({timeout: WAIT});
  },
  TEST_LIMIT,
);

it(
  'settles when the chart host refuses its tiles after the base tiles are in',
  async () => {
    // Refusals that come last draw no frame of their own; the map must still settle.
    bed.cloud.override(
      'GET /test-tiles/noaa/arcgis/rest/services/MCS/ENCOnline/MapServer/exts/MaritimeChartService/MapServer/export',
      () =>
        new Promise((settle) => {
          setTimeout(() => settle(new Reply(401, {error: 'refused'})), 2_000);
        }),
    );
    const {page} = await browser.open();
    page.setDefaultTimeout(WAIT);
    await page.goto(`${bed.server.origin}/testing/pages/map.html?view=chart`);
    await page.locator('.mini-map[data-state="ready"]').waitFor({timeout: WAIT});
    await page.getByRole('button', {name: 'Anchor'}).waitFor();
  },
  TEST_LIMIT,
);
