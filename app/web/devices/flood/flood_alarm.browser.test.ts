// The flood alarm in the built app at 800×600, signed in, whatever screen is open: a flood sensor's
// record in the cloud, the hub on this computer and the desktop app's receiver each raise it over
// the screen shown (the Away Mode page, the Water page, Community), with the desktop notification
// and where the valve's close stands. It takes the keyboard and keeps it (Tab, Shift+Tab and Escape
// stay in it, the page behind is out of reach), it reads and its button is in sight; once
// acknowledged the keyboard goes back where it was, and the dashboard still counts the flood among
// its issues.

import type {Locator, Page} from 'playwright-core';
import {expect, it} from 'vitest';

import type {BrowserShell} from '../../testing/browser_shell';
import {layBuiltApp, VESSEL_ID} from '../../testing/built_app';
import {contrastProblems, inSightAndUncovered} from '../../testing/contrast';
import {FakeHub} from '../../testing/fake_hub';

const app = layBuiltApp();

const VALVE = {id: 'ovi_lt_v1', type: 'linktap_valve', role: 'Fresh Water', name: 'Galley', linktapDeviceId: 'V1'};
const SENSOR = {id: 'sh_bilge', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge', shellyDeviceId: 'sh-b1'};

const HUB = {id: 'hub_fake0001', type: 'network_device', name: 'Nav hub', hubRole: true, netAgentEnrolled: true};

/** The vessel's hub on this computer, watching the valve; its floods and closes are the test's. */
function hubOnThisComputer(shell: BrowserShell): FakeHub {
  const hub = new FakeHub({vid: VESSEL_ID, token: 'dtok'});
  hub.keys.set(`hk_ann_${VESSEL_ID}`, 'owner');
  hub.capabilities.push('linktap');
  hub.valves = [{devId: 'V1', watering: '0', rf: '1', vol_l: '0', flow_lpm: '0'}];
  shell.lan.add('127.0.0.1:8722', hub.device);
  return hub;
}

type Road = 'record' | 'receiver' | 'hub';

async function raise(road: Road, shell: BrowserShell, hub: FakeHub | null): Promise<void> {
  if (road === 'record') {
    app.cloud.documents.seed(`vehicles/${VESSEL_ID}/sensorState/sh-b1`, {event: 'flood.alarm', at: Date.now()});
  } else if (road === 'receiver') {
    await shell.emit('flood-alarm', null);
  } else if (hub) {
    // The hub heard the sensor and closed the valve itself: the valve said so.
    const at = Date.now();
    const alarmId = hub.reportFlood('sh-b1', at);
    hub.setClose('V1', {kind: 'flood', alarmId, state: 'confirmed', attempts: 1, firstMs: at, lastMs: at, doneMs: at});
  }
}

/** Opens a screen by a control on it, which keeps the keyboard's focus; answers that control. */
const SCREENS = {
  'Away Mode': async (page: Page) => {
    const tab = page.getByRole('tab', {name: '👋 Away Mode'});
    await tab.click();
    await page.getByRole('tab', {name: '👋 Away Mode', selected: true}).waitFor();
    return tab;
  },
  Water: async (page: Page) => {
    const tab = page.getByRole('tab', {name: '💧 Water'});
    await tab.click();
    await page.getByRole('region', {name: 'Run controls'}).waitFor();
    return tab;
  },
  Community: async (page: Page) => {
    const button = page.getByRole('navigation', {name: 'Tabs'}).getByRole('button', {name: /Community/});
    await button.click();
    await page.getByRole('tablist', {name: 'Sections'}).waitFor({state: 'detached'});
    return button;
  },
} satisfies Record<string, (page: Page) => Promise<Locator>>;

it.each([
  // how the flood comes, the screen shown, the vessel's devices, the sensor's line, the valves' line,
  // the notification's body, the dashboard's issue once acknowledged
  [
    'record',
    'Away Mode',
    [SENSOR, VALVE],
    /^Bilge reports water since \d/,
    // Nothing here reaches the valve (no hub, no gateway address), and the alarm says so.
    /^Galley: the close failed \(No route to the valve: .*\) — the water may still be running\.$/,
    'Bilge reports water. Closing the valve — not confirmed yet, so the water may still be running.',
    // Acknowledged is not dry: the flood counts while its sensor reports water.
    /Bilge — FLOOD · Wet — since \d.*; a close failed, the water may still be running/,
  ],
  [
    'hub',
    'Water',
    [HUB, SENSOR, VALVE],
    /^Bilge reports water since \d/,
    /^Galley: closed — it reports no water running\.$/,
    'Bilge reports water. Closing the valve — not confirmed yet, so the water may still be running.',
    /Bilge — FLOOD · Wet — since \d.*; valve closed/,
  ],
  [
    'receiver',
    'Community',
    [SENSOR],
    /^A flood sensor reported water at \d/,
    /^No valve is set up to stop the water — check the boat now\.$/,
    'A flood sensor reported water. No valve is set up to stop the water — check the boat now.',
    // Nothing can say a sensor the receiver did not name is dry: its line in the sensor's log stays.
    /Bilge — CRITICAL: A flood sensor reported water\. No valve is set up/,
  ],
] as const)('raised by the %s over %s', async (road, screen, devices, sensorLine, valveLine, body, issue) => {
  app.vessel({lt_devices: JSON.stringify(devices)});
  let hub: FakeHub | null = null;
  const {page, shell} = await app.open({
    before: ({shell}) => {
      if (road === 'hub') hub = hubOnThisComputer(shell);
    },
  });
  const control = await SCREENS[screen](page);
  await control.focus();

  await raise(road, shell, hub);
  const overlay = page.getByRole('alertdialog', {name: 'Flood Detected!'});
  await overlay.waitFor();
  const lines = async (name: string) => overlay.getByRole('list', {name}).getByRole('listitem').allTextContents();
  await expect.poll(() => lines('Sensors')).toEqual([expect.stringMatching(sensorLine)]);
  await expect.poll(() => lines('Valves')).toEqual([expect.stringMatching(valveLine)]);
  await expect
    .poll(() => shell.calls.filter((call) => call.command === 'plugin:notification|notify').map((call) => call.args))
    .toEqual([{options: {title: 'CRITICAL', body}}]);

  // The keyboard is the alarm's until it is acknowledged.
  const acknowledge = overlay.getByRole('button', {name: 'Acknowledge & Silence Alarm'});
  const focusInOverlay = () => page.evaluate(() => document.activeElement?.closest('.flood-overlay') !== null);
  expect(await acknowledge.evaluate((button) => button === document.activeElement)).toBe(true);
  for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Escape']) {
    await page.keyboard.press(key);
    expect(await focusInOverlay()).toBe(true);
  }
  expect(await overlay.isVisible()).toBe(true);
  expect(await page.locator('#root').getAttribute('inert')).toBe('');
  expect(await inSightAndUncovered(acknowledge)).toEqual({inSight: true, uncovered: true});
  expect(await contrastProblems(page, '.flood-overlay')).toEqual([]);

  await page.keyboard.press('Enter');
  await overlay.waitFor({state: 'detached'});
  expect(await control.evaluate((element) => element === document.activeElement)).toBe(true);
  expect(await page.locator('#root').getAttribute('inert')).toBeNull();

  await page.evaluate(() => window.dispatchEvent(new CustomEvent('navigate_view', {detail: 'systems'})));
  await page.getByRole('tab', {name: /Dashboard/}).click();
  const issues = page.getByRole('list', {name: 'Recent issues'});
  await expect.poll(() => issues.textContent()).toMatch(issue);
});
