// Every map of the built app, where the map library's stylesheet and ours load in the build's own
// order: on each screen that draws one, the map's drawing box is as tall as its frame and the mark
// it places (the anchor, the vessel, a waypoint) is inside the frame and is what a person sees at
// that spot, not clipped away.

import type {Locator, Page} from 'playwright-core';
import {describe, expect, it} from 'vitest';

import {AT, layBuiltApp} from '../../testing/built_app';

const app = layBuiltApp();

function armedVessel(extra: Record<string, string> = {}) {
  const now = Date.now();
  app.vessel({
    lt_devices: JSON.stringify([
      {id: 'gps1', type: 'gps_source', role: 'GPS', name: 'Mast GPS', enabled: true, gpsSource: 'nmea'},
    ]),
    lt_anchor_watch: JSON.stringify({...AT, radiusM: 60, warnRadiusM: 40, armedTs: now - 600000, src: 'nmea'}),
    lt_vehicle_location: JSON.stringify({lat: AT.lat + 0.0002, lon: AT.lon, ts: now - 5000, src: 'nmea', acc: 3}),
    ...extra,
  });
}

/** How the map around `mark` is drawn, once it is ready and has placed the mark. */
async function drawn(page: Page, mark: Locator) {
  await mark.waitFor({state: 'attached'});
  const frame = mark.locator('xpath=ancestor::div[contains(concat(" ", normalize-space(@class), " "), " mini-map ")]');
  await frame.and(page.locator('[data-state="ready"]')).waitFor({state: 'attached'});
  // As a person would, with the mark in the window; then one frame for the library to place it.
  await mark.scrollIntoViewIfNeeded();
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  return mark.evaluate((element) => {
    const map = element.closest('.mini-map') as HTMLElement;
    const canvas = map.querySelector('.mini-map-canvas') as HTMLElement;
    const outer = map.getBoundingClientRect();
    const inner = canvas.getBoundingClientRect();
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    const seen = document.elementFromPoint(x, y);
    return {
      frameHeight: Math.round(outer.height),
      canvasHeight: Math.round(inner.height),
      markInside: x > outer.left && x < outer.right && y > outer.top && y < outer.bottom,
      markSeen: seen !== null && (seen === element || element.contains(seen)),
    };
  });
}

const shownWhole = (frameHeight: number) => ({
  frameHeight,
  canvasHeight: frameHeight,
  markInside: true,
  markSeen: true,
});

async function expectDrawn(page: Page, mark: Locator) {
  const look = await drawn(page, mark);
  expect(look.frameHeight).toBeGreaterThan(100);
  expect(look).toEqual(shownWhole(look.frameHeight));
}

describe('the maps of the built app', () => {
  it('Anchor Watch shows the anchor mark on a map as tall as its frame', async () => {
    armedVessel();
    const {page} = await app.open();
    await page.getByRole('button', {name: 'Vessel and account menu'}).click();
    await page.getByText('⚓ Anchor Watch Mode').click();
    await page.getByRole('button', {name: 'Exit Anchor Watch'}).waitFor();
    await expectDrawn(page, page.getByRole('button', {name: 'Anchor', exact: true}));
  });

  it('the dashboard’s Location card and the Location page show the vessel on the map', async () => {
    armedVessel();
    const {page} = await app.open();
    await expectDrawn(page, page.locator('.dashboard .mini-map-vessel'));
    await page.getByRole('tab', {name: '📍 Location'}).click();
    await expectDrawn(page, page.locator('.section-cards .mini-map-vessel'));
  });

  it('the planner’s route chart shows the route’s first waypoint', async () => {
    armedVessel({
      lt_trip_library: JSON.stringify({
        routes: [
          {
            id: 'r1',
            name: 'To the point',
            waypoints: [
              {id: 'w1', name: 'Harbour', lat: AT.lat - 0.01, lon: AT.lon - 0.01, via: 'placed'},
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
    await expectDrawn(page, page.getByRole('button', {name: 'Waypoint 1', exact: true}));
  });

  it('Community’s map shows the vessel', async () => {
    armedVessel();
    const {page} = await app.open();
    await page.getByRole('button', {name: 'Community'}).click();
    await page.getByRole('button', {name: 'Map', exact: true}).click();
    await expectDrawn(page, page.locator('.mini-map-vessel'));
  });
});
