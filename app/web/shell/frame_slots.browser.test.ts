// What the built app's frame shows above and around every screen, as a person meets it at
// 800 × 600: the trip banner while a trip runs (on every page but the underway view, readable,
// across the top, opening the underway view).

import {describe, expect, it} from 'vitest';

import {layBuiltApp, MAST_GPS} from '../testing/built_app';
import {contrastProblems, inSightAndUncovered} from '../testing/contrast';

const app = layBuiltApp();

describe('the trip banner', () => {
  it('shows a running trip across the top of every page but the underway view, and opens it', async () => {
    app.vessel({
      lt_devices: JSON.stringify([MAST_GPS]),
      lt_vehicle_location: JSON.stringify({lat: 41.5, lon: -70.6, ts: Date.now() - 5000, src: 'nmea', acc: 3}),
    });
    const {page} = await app.open();
    const banner = page.getByRole('button', {name: /^Underway · Round the buoy · \d+ (s|min) Open ›$/});
    await page.getByRole('button', {name: 'Vessel and account menu'}).click();
    await page.getByText('🧭 Underway Mode').click();
    await page.getByLabel('Trip name').fill('Round the buoy');
    await page.getByRole('button', {name: '🧭 Start trip'}).click();
    await page.getByText('● Recording as a voyage').waitFor();
    expect(await page.locator('.trip-banner').count()).toBe(0);

    await page.getByRole('button', {name: 'Exit Underway Mode'}).click();
    await banner.waitFor();
    expect(await banner.boundingBox()).toMatchObject({x: 0, y: 0, width: 800});
    expect(await banner.getByText('Open ›').isVisible()).toBe(true);
    expect(await inSightAndUncovered(banner)).toEqual({inSight: true, uncovered: true});
    expect(await contrastProblems(page, '.trip-banner')).toEqual([]);

    await page.getByRole('button', {name: 'Community'}).click();
    await page.getByRole('button', {name: 'People'}).waitFor();
    expect(await banner.isVisible()).toBe(true);
    await banner.click();
    await page.getByRole('button', {name: 'Exit Underway Mode'}).waitFor();
    expect(await page.locator('.trip-banner').count()).toBe(0);
  });
});
