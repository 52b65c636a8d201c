// The map in Chromium under the app's policy: drawn with software WebGL from the loopback tile
// host, with its marker and its zoom buttons reporting the zoom; and, where WebGL is missing, the
// sentence in its place.

import {expect, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {Reply} from '../../testing/fake_cloud/reply';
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
  'a pan redraws the overlay on every frame, and the map around it hardly at all',
  async () => {
    const {page} = await browser.open();
    page.setDefaultTimeout(WAIT);
    await page.goto(`${bed.server.origin}/testing/pages/map.html`);
    await page.locator('.mini-map[data-state="ready"]').waitFor({timeout: WAIT});
    // Let the fit settle: the zoom it reports comes at its end.
    await expect.poll(() => page.evaluate(() => window.__map?.zooms.length ?? 0), {timeout: WAIT}).toBeGreaterThan(0);
    const spot = page.locator('.map-page-anchor-spot');
    const before = Number(await spot.getAttribute('data-x'));
    // Every render of the map component reads its stored view choice once or more; its overlay's
    // frames are counted by the page.
    await page.evaluate(() => {
      const read = Storage.prototype.getItem;
      const counted = {mapRenders: 0, framesBefore: window.__map?.overlayFrames ?? 0};
      (window as unknown as {__counted: typeof counted}).__counted = counted;
      Storage.prototype.getItem = function (this: Storage, key: string) {
        if (key === 'lt_map_view') counted.mapRenders += 1;
        return read.call(this, key);
      };
    });
    const box = await page.locator('.mini-map-canvas').boundingBox();
    if (!box) throw new Error('the map has no box');
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let step = 1; step <= 20; step += 1) await page.mouse.move(x - step * 6, y, {steps: 1});
    await page.mouse.up();
    await expect.poll(async () => Number(await spot.getAttribute('data-x')), {timeout: WAIT}).toBeLessThan(before - 60);
    const counted = await page.evaluate(() => {
      const {mapRenders, framesBefore} = (window as unknown as {__counted: {mapRenders: number; framesBefore: number}})
        .__counted;
      return {mapRenders, frames: (window.__map?.overlayFrames ?? 0) - framesBefore};
    });
    expect(counted.frames).toBeGreaterThanOrEqual(10);
    // The drag's start shows the centring button: a render or two, never one per frame.
    expect(counted.mapRenders).toBeLessThanOrEqual(4);
  },
  TEST_LIMIT,
);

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
    await page.getByText('Map tiles unavailable offline').waitFor({timeout: WAIT});
    // Without tiles the map still draws its marks.
    await page.locator('.mini-map[data-state="ready"]').waitFor({timeout: WAIT});
    await page.getByRole('button', {name: 'Anchor'}).waitFor();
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
