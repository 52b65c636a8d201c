// The route editor's map in Chromium: after the warning, a saved route opens on the map; while
// editing, a tap adds a waypoint, a drag moves one and a short press selects one to remove.

import {expect, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {mapPageBed, MAP_TEST_LIMIT as TEST_LIMIT, MAP_WAIT as WAIT} from '../../testing/map_page_bed';
import type {Route} from '../route/route_model';

const browser = browserForThisFile();
const bed = mapPageBed();

it(
  'adds, moves and removes waypoints on the map',
  async () => {
    const {page} = await browser.open();
    page.setDefaultTimeout(WAIT);
    await page.goto(`${bed.server.origin}/testing/pages/trips.html`);
    await page.getByRole('button', {name: 'I understand — this is not for navigation'}).click();
    await page.getByRole('button', {name: /^Harbour run/}).click();
    await page.locator('.mini-map[data-state="ready"]').waitFor({timeout: WAIT});
    const stored = async () =>
      JSON.parse((await page.evaluate(() => localStorage.getItem('lt_trip_route'))) ?? 'null') as Route | null;

    await page.getByRole('button', {name: 'Edit route'}).click();
    await page
      .getByText('Click the map to add a waypoint, drag a waypoint to move it. Dragging the map still pans.')
      .waitFor();
    const canvas = page.locator('.mini-map-canvas canvas');
    // The points below are clicked where they are on screen: the whole map in sight first.
    await canvas.scrollIntoViewIfNeeded();
    const box = (await canvas.boundingBox()) as {x: number; y: number; width: number; height: number};
    await page.mouse.click(box.x + box.width * 0.25, box.y + box.height * 0.75);
    await page.getByRole('button', {name: 'Waypoint 3'}).waitFor();
    const added = (await stored())?.waypoints[2];
    expect(added?.id).toMatch(/^wp_/);
    expect(added?.lat).toBeLessThan(50.11);

    // A drag past 8 px moves it; the map does not pan under it.
    const mark = (await page.getByRole('button', {name: 'Waypoint 3'}).boundingBox()) as typeof box;
    await page.mouse.move(mark.x + mark.width / 2, mark.y + mark.height / 2);
    await page.mouse.down();
    await page.mouse.move(mark.x + mark.width / 2 + 80, mark.y + mark.height / 2, {steps: 8});
    await page.mouse.up();
    await expect
      .poll(async () => (await stored())?.waypoints[2]?.lon ?? 0, {timeout: WAIT})
      .toBeGreaterThan(added!.lon);
    expect((await stored())?.waypoints).toHaveLength(3);

    // The added one is selected; a short press selects another, which can then go.
    expect(await page.getByRole('button', {name: 'Waypoint 3'}).getAttribute('aria-pressed')).toBe('true');
    await page.getByRole('button', {name: 'Waypoint 1'}).click();
    expect(await page.getByRole('button', {name: 'Waypoint 1'}).getAttribute('aria-pressed')).toBe('true');
    await page.getByRole('button', {name: 'Remove waypoint', exact: true}).click();
    await expect
      .poll(async () => (await stored())?.waypoints.map((w) => w.name), {timeout: WAIT})
      .toEqual(['Outer mark', '']);
  },
  TEST_LIMIT,
);
