// The vessel's dashboard in the built app, signed in at 800 × 600: its status chip counts an
// anchor alarm the moment it starts, whatever the watch's log kept of it, and after a reload while
// it goes on; a router that is down and a hub that stopped reporting have tiles there (the chip
// names the hub as not reporting), and the Connectivity page draws them as cards; the sensor
// pages' titles, the header and the Hub Service page's tabs read; the Water page's controls and a finished trip's summary stand apart.

import type {Page} from 'playwright-core';
import {describe, expect, it} from 'vitest';
import * as TRIP_TEXTS from '../../alarms/trips/texts';
import {AT, layBuiltApp, MAST_GPS, VESSEL_ID} from '../../testing/built_app';
import {contrastProblems, inSightAndUncovered} from '../../testing/contrast';
import {touchingControls} from '../../testing/control_looks';

const app = layBuiltApp();

const chip = (page: Page) => page.getByRole('button', {name: /^Open alerts — /});

describe('the dashboard’s status chip', () => {
  it('counts an anchor alarm as soon as it starts, and after a reload', async () => {
    const now = Date.now();
    const keys = {
      lt_devices: JSON.stringify([MAST_GPS]),
      lt_anchor_watch: JSON.stringify({...AT, radiusM: 30, armedTs: now - 600000, src: 'nmea'}),
      lt_vehicle_location: JSON.stringify({lat: AT.lat + 0.0001, lon: AT.lon, ts: now - 5000, src: 'nmea', acc: 3}),
    };
    app.vessel(keys);
    const {page} = await app.open();
    // Holding: this device's own limit (it watches only while the app is open) is no fault of the
    // vessel's source, so nothing needs attention.
    await page.getByText(/^⚓ Anchor watch: Holding/).waitFor();
    expect(await chip(page).textContent()).not.toContain('attention');

    // The vessel's position, from another of the crew's devices, is now well outside the ring.
    const doc = app.cloud.documents.peek('ann', `vehicles/${VESSEL_ID}`);
    app.cloud.documents.write(`vehicles/${VESSEL_ID}`, {
      ...doc,
      lt_vehicle_location: JSON.stringify({lat: AT.lat + 0.0006, lon: AT.lon, ts: Date.now(), src: 'nmea', acc: 3}),
      configRev: 2,
    });
    await page.getByText('Anchor alarm:', {exact: false}).first().waitFor();
    await page.getByRole('button', {name: 'Open alerts — 1 needs attention'}).waitFor();
    const issues = page.getByRole('list', {name: 'Recent issues'});
    expect(await issues.textContent()).toContain(
      '🚨 Anchor & Away Mode watch — Anchor alarm: Vessel is 67 m from the anchor point',
    );

    // A line the log could not keep (storage full, or written before the vessel was known) takes
    // nothing away from an alarm still going on.
    await page.evaluate((vid) => {
      localStorage.removeItem(`lt_event_log_watch-${vid}`);
      window.dispatchEvent(new CustomEvent('settings_updated'));
    }, VESSEL_ID);
    await page.getByRole('button', {name: 'Open alerts — 1 needs attention'}).waitFor();

    await page.reload();
    await page.getByRole('tablist', {name: 'Sections'}).waitFor();
    await page.getByText('Anchor alarm:', {exact: false}).first().waitFor();
    await page.getByRole('button', {name: 'Open alerts — 1 needs attention'}).waitFor();
    expect(await chip(page).textContent()).toBe('1 needs attention');
  });

  it('shows a router that is down and a hub that stopped reporting, and names the hub in the chip', async () => {
    const hub = {id: 'hub_fake0001', type: 'network_device', name: 'Nav hub', hubRole: true, netAgentEnrolled: true};
    const router = {id: 'ovi_net_r', type: 'network_device', name: 'Mast router', netVendor: 'peplink'};
    app.vessel({lt_devices: JSON.stringify([hub, router])});
    const state = (id: string) => `vehicles/${VESSEL_ID}/sensorState/${id}`;
    app.cloud.documents.seed(state(hub.id), {at: Date.now() - 7 * 3600000, version: '1.4.2'});
    app.cloud.documents.seed(state(router.id), {ts: Date.now(), sim: 'ok', up: '0', wan: 'lte'});
    const {page} = await app.open();
    await page.getByRole('button', {name: 'Open alerts — Nav hub is not reporting'}).waitFor();
    for (const [name, headline] of [
      ['Nav hub', '⚠️ Not connected'],
      ['Mast router', '⚠️ No data connection'],
    ] as const) {
      const tile = page.getByRole('button', {name, exact: true});
      expect(await tile.locator('.metric-value').textContent()).toBe(headline);
      expect(await tile.isVisible()).toBe(true);
    }
    expect(await contrastProblems(page, '.dashboard-grid')).toEqual([]);
    await page.getByRole('button', {name: 'Mast router', exact: true}).click();
    await page.getByRole('tab', {name: '📶 Connectivity', selected: true}).waitFor();
  });

  it('draws the Connectivity page’s hub and router as cards, their chips and range choices apart', async () => {
    const hub = {id: 'hub_fake0001', type: 'network_device', name: 'Nav hub', hubRole: true, netAgentEnrolled: true};
    const router = {
      id: 'ovi_net_r',
      type: 'network_device',
      name: 'Mast router',
      netVendor: 'peplink',
      netManagedBy: 'hub',
      netAgentEnrolled: true,
    };
    app.vessel({lt_devices: JSON.stringify([hub, router])});
    const {page} = await app.open();
    await page.getByRole('tab', {name: '📶 Connectivity'}).click();
    // The hub carries its chip; the router the hub drives runs no agent of its own, so it has none.
    for (const [name, chips] of [
      ['Nav hub', ['HUB']],
      ['Mast router', []],
    ] as const) {
      const card = page.getByRole('article', {name});
      await card.waitFor();
      const look = await card.evaluate((element) => ({
        card: getComputedStyle(element).backgroundColor,
        chips: [...element.querySelectorAll('h3 span')].map((chip) => chip.textContent),
        faces: [...element.querySelectorAll('h3 span')].map((chip) => getComputedStyle(chip).backgroundColor),
      }));
      expect(look.card).toBe('rgb(255, 255, 255)');
      expect(look.chips).toEqual(chips);
      expect(look.faces).not.toContain('rgba(0, 0, 0, 0)');
      expect(await touchingControls(card)).toEqual([]);
    }
    expect(await contrastProblems(page, '.connectivity-page')).toEqual([]);
  });

  it.each([
    ['🔋 Power', 'High Power Sensor', 'Shore Power (120v/240v)', 'rgb(245, 158, 11)'],
    ['🌡️ Climate', 'Environmental Sensor', 'Environment (Temp / Humidity)', 'rgb(167, 139, 250)'],
  ])('shows the %s page’s title readable, marked in its colour', async (tab, role, title, colour) => {
    const sensor = {id: 'ovi_sh_1', type: 'shelly_sensor', role, name: 'Sensor one', shellyDeviceId: 'shelly-1'};
    app.vessel({lt_devices: JSON.stringify([sensor])});
    const {page} = await app.open();
    await page.getByRole('tab', {name: new RegExp(tab.split(' ')[1] as string)}).click();
    const heading = page.getByRole('heading', {name: title});
    await heading.waitFor();
    expect(await heading.evaluate((h) => getComputedStyle(h).borderLeftColor)).toBe(colour);
    expect(await contrastProblems(page)).toEqual([]);
  });

  it('shows the Hub Service page’s tabs apart, the chosen one unlike the other', async () => {
    app.vessel();
    const {page} = await app.open();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('navigate_view', {detail: 'hub'})));
    const tabs = page.getByRole('tablist').filter({has: page.getByRole('tab', {name: 'Status'})});
    await tabs.waitFor();
    expect(await touchingControls(tabs, '[role="tab"]')).toEqual([]);
    const face = (name: string) =>
      tabs.getByRole('tab', {name}).evaluate((tab) => {
        const style = getComputedStyle(tab);
        return `${style.fontWeight} ${style.borderBottomColor}`;
      });
    expect(await face('Status')).not.toBe(await face('Configuration'));
    expect(await contrastProblems(page)).toEqual([]);
  });

  it('lays the Water page’s run controls apart, its figures beside their names, its toast off the tab bar', async () => {
    const valve = {id: 'ovi_lt_v1', type: 'linktap_valve', role: 'Fresh Water', name: 'Galley', linktapDeviceId: 'V1'};
    app.vessel({lt_devices: JSON.stringify([valve])});
    const {page} = await app.open();
    await page.getByRole('tab', {name: '💧 Water'}).click();
    const controls = page.getByRole('region', {name: 'Run controls'});
    await controls.waitFor();
    expect(await touchingControls(controls, 'button, label, input, select, p, h4')).toEqual([]);
    const [name, value] = await Promise.all(
      [page.getByText('Current Speed', {exact: true}), page.locator('.valve-figures dd').first()].map((l) =>
        l.evaluate((e) => e.getBoundingClientRect().toJSON()),
      ),
    );
    expect(value.top).toBeLessThan(name.bottom);

    // With no hub a start waits for one; a stop that finds no road says so in a toast that leaves
    // the tab bar uncovered.
    expect(await page.getByRole('button', {name: /START NORMAL RUN/}).isDisabled()).toBe(true);
    await page.getByRole('button', {name: /Stop Water/}).click();
    const toast = page.locator('.valve-toast');
    await toast.waitFor();
    const tabs = page.getByRole('navigation', {name: 'Tabs'});
    const [over, bar] = await Promise.all(
      [toast, tabs].map((l) => l.evaluate((e) => e.getBoundingClientRect().toJSON())),
    );
    expect(over.bottom).toBeLessThanOrEqual(bar.top);
    for (const tab of ['Vessel', 'Community', 'Trips']) {
      expect(await inSightAndUncovered(tabs.getByRole('button', {name: new RegExp(tab)}))).toEqual({
        inSight: true,
        uncovered: true,
      });
    }
  });

  it('shows a finished trip’s summary with its words apart from its way to the voyage history', async () => {
    const now = Date.now();
    app.vessel({
      lt_devices: JSON.stringify([MAST_GPS]),
      lt_vehicle_location: JSON.stringify({lat: AT.lat, lon: AT.lon, ts: now - 5000, src: 'nmea', acc: 3}),
    });
    const {page} = await app.open();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('navigate_view', {detail: 'underway'})));
    await page.getByRole('button', {name: TRIP_TEXTS.START_TRIP}).click();
    await page.getByRole('button', {name: TRIP_TEXTS.END_TRIP}).click();
    await page.getByRole('button', {name: TRIP_TEXTS.TAP_AGAIN_TO_END}).click();
    const ended = page.getByRole('region', {name: TRIP_TEXTS.TRIP_ENDED});
    await ended.getByRole('button', {name: TRIP_TEXTS.OPEN_VOYAGE_HISTORY}).waitFor();
    expect(await touchingControls(ended, ':scope > *')).toEqual([]);
  });
});
