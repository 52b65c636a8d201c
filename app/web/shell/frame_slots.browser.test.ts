// What the built app's frame shows above and around every screen, as a person meets it at
// 800 × 600: the trip banner while a trip runs (on every page but the underway view, readable,
// across the top, opening the underway view); the header naming the open vessel; the Community
// tab's bar with the shell's help and account buttons, and its map between the banner and the tab
// bar, neither covering its back button or its legend.

import {describe, expect, it} from 'vitest';

import {AT, layBuiltApp, MAST_GPS} from '../testing/built_app';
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

describe('the frame around the tabs', () => {
  it('names the open vessel in the header, on one line, cut short when it is long', async () => {
    app.vessel({lt_vessel_name: `Sea Owl ${'W'.repeat(300)}`});
    const {page} = await app.open();
    const name = page.locator('.app-header').getByText(/^⛵ Sea Owl W+$/);
    await name.waitFor();
    const look = await name.evaluate((p) => ({
      lineHeight: p.getBoundingClientRect().height < 2 * Number.parseFloat(getComputedStyle(p).fontSize) + 4,
      cut: p.scrollWidth > p.clientWidth && getComputedStyle(p).textOverflow === 'ellipsis',
    }));
    expect(look).toEqual({lineHeight: true, cut: true});
    for (const button of [
      page.getByRole('button', {name: 'Help'}),
      page.getByRole('button', {name: 'Vessel and account menu'}),
    ])
      expect(await inSightAndUncovered(button)).toEqual({inSight: true, uncovered: true});
  });

  it('gives Community the shell’s help and account buttons, and its map the room between the banner and the tab bar', async () => {
    app.vessel({
      lt_devices: JSON.stringify([MAST_GPS]),
      lt_vehicle_location: JSON.stringify({lat: AT.lat, lon: AT.lon, ts: Date.now() - 5000, src: 'nmea', acc: 3}),
    });
    const {page} = await app.open();
    await page.getByRole('button', {name: 'Vessel and account menu'}).click();
    await page.getByText('🧭 Underway Mode').click();
    await page.getByLabel('Trip name').fill('Round the buoy');
    await page.getByRole('button', {name: '🧭 Start trip'}).click();
    await page.getByRole('button', {name: 'Exit Underway Mode'}).click();
    await page.getByRole('button', {name: 'Community'}).click();

    const bar = page.locator('.community-bar');
    await bar.getByRole('button', {name: 'Help'}).click();
    await page.getByRole('heading', {name: /Help/}).first().waitFor();
    await page.getByRole('button', {name: 'Community'}).click();
    await bar.getByRole('button', {name: 'Vessel and account menu'}).click();
    await page.getByRole('list', {name: 'Vessel and account menu'}).waitFor();
    await bar.getByRole('button', {name: 'Vessel and account menu'}).click();

    await page.getByRole('button', {name: 'Map', exact: true}).click();
    const back = page.getByRole('button', {name: 'Back to Home Port'});
    const legend = page.getByRole('list', {name: 'Legend'});
    await page.locator('.community-map .mini-map[data-state="ready"]').waitFor({state: 'attached'});
    for (const shown of [back, legend, page.locator('.trip-banner')])
      expect(await inSightAndUncovered(shown)).toEqual({inSight: true, uncovered: true});
    const [banner, backBox, legendBox, tabs] = await Promise.all(
      [page.locator('.trip-banner'), back, legend, page.locator('.tabbar')].map((l) =>
        l.evaluate((e) => e.getBoundingClientRect().toJSON()),
      ),
    );
    expect(backBox.top).toBeGreaterThanOrEqual(banner.bottom);
    expect(legendBox.bottom).toBeLessThanOrEqual(tabs.top);
    expect(await page.evaluate(() => document.documentElement.scrollHeight <= window.innerHeight)).toBe(true);
    await back.click();
    await page.getByText('Find your marina').waitFor();
  });
});
