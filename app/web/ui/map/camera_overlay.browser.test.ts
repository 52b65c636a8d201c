// The caller's overlay over the map in Chromium: a pan redraws it on every camera frame while the
// map component around it renders hardly at all.

import {expect, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {mapPageBed, MAP_TEST_LIMIT as TEST_LIMIT, MAP_WAIT as WAIT} from '../../testing/map_page_bed';

const browser = browserForThisFile();
const bed = mapPageBed();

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
