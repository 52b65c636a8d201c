// A fix going stale under an armed anchor watch, in the built app at 800 × 600 on the page's own
// clock, moved by the test: the dashboard's position card and the Location page's anchor card say
// "Holding" only while the watched fix is current, and from the moment it is not say the watch
// cannot see the vessel, long before the feed is called lost; the ages count on meanwhile.

import {describe, expect, it} from 'vitest';

import {AT, layBuiltApp, MAST_GPS} from '../../testing/built_app';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {ANCHOR_STALE_MS, currentForMs} from './stale_fix';
import {ANCHOR_CARD_TITLE} from './texts';

const app = layBuiltApp();

const POLLED = {...MAST_GPS, id: 'gps2', name: 'Plotter feed', gpsViaHub: false, gpsMode: 'poll', gpsPollSec: 60};

// The source the watch was armed from, and how long its fix stays current: three of its intervals.
const SOURCES: [string, VesselDevice[], string, number][] = [
  ['a GPS the hub reads', [MAST_GPS], 'nmea', 180_000],
  ['a feed this device polls each minute', [POLLED], 'nmea', 180_000],
  ['another crew device’s location', [MAST_GPS], 'phone', 30_000],
];

describe('an anchor watch whose fix goes stale', () => {
  it.each(SOURCES)('from %s, Holding only while the fix is current', async (_name, devices, src, current) => {
    expect(currentForMs(src, devices)).toBe(current);
    const start = Date.now();
    const fixAt = start - 5000;
    app.vessel({
      lt_devices: JSON.stringify(devices),
      lt_anchor_watch: JSON.stringify({...AT, radiusM: 30, armedTs: start - 60000, src}),
      lt_vehicle_location: JSON.stringify({...AT, ts: fixAt, src, acc: 3}),
    });
    const {page} = await app.open({before: ({page}) => page.clock.install({time: start})});
    const line = page.locator('.anchor-line');
    await page.getByText(/^⚓ Anchor watch: Holding · 0 m from the anchor/).waitFor();

    // Still current a little before its limit.
    await page.clock.fastForward(current - 5000 - 10_000);
    await page.getByText(/^⚓ Anchor watch: Holding/).waitFor();

    // Past it: no status from that fix, on the dashboard and on the Location page, with its age.
    await page.clock.fastForward(15_000);
    await page.getByText(/^⚓ Anchor watch: no recent fix — it can't see the vessel move \(last fix /).waitFor();
    expect(await line.getAttribute('class')).toContain('watch-alert');
    await page.getByRole('tab', {name: '📍 Location'}).click();
    const card = page.getByRole('region', {name: ANCHOR_CARD_TITLE});
    await card.getByText('No recent fix', {exact: true}).waitFor();
    expect(await card.textContent()).not.toContain('Holding');
    // A fix no longer current is never "just now".
    const age = async () => (await card.textContent())?.match(/Last fix(\d+ s ago|\d+ min ago)/)?.[1];
    const before = await age();
    expect(before).toMatch(/ago$/);
    // The age counts on while the page stays open.
    await page.clock.fastForward(60_000);
    await expect.poll(age).not.toBe(before);
    // The feed is called lost only at the watch's own, longer limit.
    expect(current).toBeLessThan(ANCHOR_STALE_MS);
  });
});
