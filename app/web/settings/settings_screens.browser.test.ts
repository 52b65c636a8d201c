// The Settings screen (and the Trips tab's New route form) in Chromium at the desktop window's 800×600: its tabs readable and every
// control's edge visible, the screen's tabs unlike the Devices tab's own sub-tabs, a disabled
// Delete that looks disabled, the add-device forms drawn with the app's styles (no browser
// default buttons or fields, labels apart from their fields), the chosen type's form brought into
// view and closed with its tab.

import type {Page} from 'playwright-core';
import {describe, expect, it} from 'vitest';

import {browserForThisFile} from '../testing/browser';
import {contrastProblems, inSightAndUncovered} from '../testing/contrast';
import {touchingControls, touchingLabels, unstyledControls} from '../testing/control_looks';
import {mapPageBed} from '../testing/map_page_bed';

const browser = browserForThisFile();
const bed = mapPageBed();

async function showSettings(page: Page, tab: string, role = 'coowner', devices: unknown[] = []) {
  await page.emulateMedia({reducedMotion: 'reduce'});
  await page.goto(`${bed.server.origin}/testing/pages/settings.html`);
  await page.waitForFunction(() => window.__settings !== undefined);
  await page.evaluate(
    ({tab, role, devices}) => {
      localStorage.setItem('lt_vehicles', JSON.stringify({v_owl000001: {name: 'Sea Owl'}}));
      localStorage.setItem('lt_active_vehicle_id', 'v_owl000001');
      localStorage.setItem('lt_my_role', role);
      localStorage.setItem('lt_is_owner', role === 'coowner' ? '1' : '');
      localStorage.setItem('lt_devices', JSON.stringify(devices));
      window.__settings?.show(tab as never);
    },
    {tab, role, devices},
  );
}

describe('at 800×600', () => {
  it('draws the screen tabs unlike the sub-tabs, readable, and a disabled Delete as disabled', async () => {
    const {page} = await browser.open({width: 800, height: 600});
    await showSettings(page, 'vehicle');
    const remove = page.getByRole('button', {name: 'Delete this Vessel'});
    await remove.waitFor();
    const look = await remove.evaluate((button) => {
      const style = getComputedStyle(button);
      return {
        image: style.backgroundImage,
        shadow: style.boxShadow,
        animation: style.animationName,
        cursor: style.cursor,
      };
    });
    expect(look).toEqual({image: 'none', shadow: 'none', animation: 'none', cursor: 'not-allowed'});
    expect(await contrastProblems(page)).toEqual([]);

    await page.getByRole('tab', {name: 'Devices'}).click();
    const chosenTab = async (name: string) =>
      page.getByRole('tab', {name, selected: true}).evaluate((tab) => {
        const style = getComputedStyle(tab);
        return {background: style.backgroundColor, underline: style.borderBottomWidth, radius: style.borderRadius};
      });
    const screenTab = await chosenTab('Devices');
    const subTab = await chosenTab('Configuration');
    expect(subTab.background).not.toBe(screenTab.background);
    expect(subTab.underline).not.toBe(screenTab.underline);
    expect(await contrastProblems(page)).toEqual([]);
  });

  it('draws the fields a watching member may not change as disabled, readable, with the reason', async () => {
    const {page} = await browser.open({width: 800, height: 600});
    await showSettings(page, 'vehicle', 'monitor');
    const units = page.getByRole('combobox', {name: /^Units/});
    await units.waitFor();
    const look = await units.evaluate((field) => {
      const style = getComputedStyle(field);
      return {disabled: (field as HTMLSelectElement).disabled, border: style.borderTopStyle, cursor: style.cursor};
    });
    expect(look).toEqual({disabled: true, border: 'dashed', cursor: 'not-allowed'});
    await page.getByText("You're “Monitor only” on this vessel, so you can't change settings.").first().waitFor();
    expect(await contrastProblems(page)).toEqual([]);
  });

  it('brings the chosen type’s form into view, shows the type chosen, and closes it with its tab', async () => {
    const {page} = await browser.open({width: 800, height: 600});
    await showSettings(page, 'devices');
    await page.getByRole('tab', {name: '+ Add a device'}).click();
    const tile = page.getByRole('button', {name: /LoRa Sensor/});
    await tile.click();
    const form = page.getByRole('region', {name: 'LoRa Sensor'});
    await form.waitFor();
    await expect.poll(async () => (await inSightAndUncovered(form.getByRole('heading').first())).inSight).toBe(true);
    expect(await tile.getAttribute('aria-pressed')).toBe('true');
    const border = (name: RegExp) =>
      page.getByRole('button', {name}).evaluate((button) => getComputedStyle(button).borderTopWidth);
    expect(await border(/LoRa Sensor/)).not.toBe(await border(/Shelly Sensor/));

    expect(await unstyledControls(page)).toEqual([]);
    expect(await touchingLabels(page)).toEqual([]);
    expect(await contrastProblems(page)).toEqual([]);

    await page.getByRole('tab', {name: 'Configuration'}).click();
    await page.getByRole('tab', {name: '+ Add a device'}).click();
    expect(await form.count()).toBe(0);
  });

  it('sets the notification sync choices apart, each on its own line', async () => {
    const {page} = await browser.open({width: 800, height: 600});
    await showSettings(page, 'notifications');
    const choices = page.getByRole('radiogroup', {name: 'Notification cloud sync'});
    await choices.waitFor();
    expect(await touchingControls(choices, 'label')).toEqual([]);
    const lefts = await choices
      .locator('input[type="radio"]')
      .evaluateAll((radios) => radios.map((radio) => Math.round(radio.getBoundingClientRect().left)));
    expect(new Set(lefts).size).toBe(1);
  });
});

describe('the add-device forms at 800×600', () => {
  /** The parts of each step of a form, which must stand apart from each other. */
  const STEP_PARTS = ':scope > div > *, :scope > section > *';

  async function looksOf(page: Page, name: string) {
    const form = page.getByRole(['Add LinkTap Valve', 'Add Shelly Device'].includes(name) ? 'dialog' : 'region', {
      name,
    });
    await form.waitFor();
    const card = await form.evaluate((element) => getComputedStyle(element).backgroundColor);
    return {
      card,
      touching: await touchingControls(form, STEP_PARTS),
      labels: await touchingLabels(page),
      unstyled: await unstyledControls(page),
    };
  }
  const apart = {card: 'rgb(255, 255, 255)', touching: [], labels: [], unstyled: []};

  it.each([
    ['GPS / Location', 'Add GPS / Location Source', ['NMEA 0183 over TCP/UDP']],
    ['Router / Connectivity', 'Add Router / Connectivity', []],
    ['LinkTap Valve', 'Add LinkTap Valve', ['Already done — continue']],
    ['Shelly Sensor', 'Add Shelly Device', [/Existing Device \(Manual IP\)/]],
  ] as [string, string, (string | RegExp)[]][])(
    'draws the %s form as a card with each step’s parts apart',
    async (tile, name, presses) => {
      const {page} = await browser.open({desktopShell: true, width: 800, height: 600});
      await showSettings(page, 'devices');
      await page.getByRole('tab', {name: '+ Add a device'}).click();
      await page.getByRole('button', {name: new RegExp(tile.replace('/', '\\/'))}).click();
      expect(await looksOf(page, name)).toEqual(apart);
      for (const press of presses) {
        const pressed = page.getByRole('button', {name: press, exact: true});
        await pressed.click();
        await pressed.waitFor({state: 'detached'});
        expect(await looksOf(page, name)).toEqual(apart);
      }
      expect(await contrastProblems(page)).toEqual([]);
    },
  );
});

describe('the device panels at 800×600', () => {
  const DEVICES = [
    {id: 'ovi_lt_v1', type: 'linktap_valve', role: 'Fresh Water', name: 'Galley tap', linktapDeviceId: 'VALVE0001'},
    {
      id: 'ovi_net_r1',
      type: 'network_device',
      role: 'Connectivity',
      name: 'Mast router',
      netVendor: 'glinet',
      netHost: '192.168.8.1',
    },
    {
      id: 'ovi_net_h1',
      type: 'network_device',
      role: 'Connectivity',
      name: 'Bow router',
      netVendor: 'peplink',
      netManagedBy: 'hub',
      netHost: '192.168.50.1',
    },
    {id: 'ovi_sh_f1', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge', shellyDeviceId: 'shellyflood-a1'},
    {id: 'ovi_gps_1', type: 'gps_source', role: 'GPS', name: 'Plotter', gpsSource: 'nmea', gpsHost: '192.168.1.60'},
  ];

  it.each(DEVICES.map((device) => device.name))('lays the %s panel’s parts apart', async (name) => {
    const {page} = await browser.open({desktopShell: true, width: 800, height: 600});
    await showSettings(page, 'devices', 'coowner', DEVICES);
    await page.getByRole('tab', {name: 'Configuration'}).click();
    const open = page.getByRole('button', {name: `Device Settings ${name}`});
    await open.click();
    const row = page.getByRole('listitem').filter({has: open});
    await row.getByRole('button', {name: /Remove device/i}).waitFor();
    expect(await touchingControls(row, 'button, label, input, select, details, p, h4')).toEqual([]);
    expect(await touchingLabels(page)).toEqual([]);
    expect(await unstyledControls(page)).toEqual([]);
  });
});

it('draws the Trips tab’s New route form with the app’s styles, its labels apart from their fields', async () => {
  const {page} = await browser.open({width: 800, height: 600});
  await page.emulateMedia({reducedMotion: 'reduce'});
  await page.goto(`${bed.server.origin}/testing/pages/trips.html`);
  await page.getByRole('button', {name: 'I understand — this is not for navigation'}).click();
  await page.getByRole('button', {name: '+ New route'}).click();
  const form = page.getByRole('region', {name: 'New route'});
  await form.waitFor();
  expect(await unstyledControls(page)).toEqual([]);
  expect(await touchingLabels(page)).toEqual([]);
  const [create, cancel] = await Promise.all(
    ['Create route', 'Cancel'].map((name) =>
      form.getByRole('button', {name, exact: true}).evaluate((b) => b.getBoundingClientRect().toJSON()),
    ),
  );
  // Side by side, apart.
  expect(cancel.left - create.right).toBeGreaterThanOrEqual(6);
  expect(await contrastProblems(page)).toEqual([]);
});
