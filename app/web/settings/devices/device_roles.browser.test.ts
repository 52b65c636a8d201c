// What each role aboard is offered, in the built app at 800×600 as the cloud seats Ann on Bob's
// vessel: in a device's panel the settings in reach or out of reach with the one sentence naming
// the role, removal and renaming only to the roles that may; on the Water page the valve's stop
// taken or refused the same way. The expected roles are written out from the role table.

import {describe, expect, it} from 'vitest';

import {layBuiltApp} from '../../testing/built_app';
import {contrastProblems} from '../../testing/contrast';
import {ROLE_LABELS, type Role} from '../../vessel/roles';

const app = layBuiltApp();

const VALVE = {id: 'ovi_lt_v1', type: 'linktap_valve', role: 'Fresh Water', name: 'Galley', linktapDeviceId: 'V1'};
const SENSOR = {id: 'sh_bilge', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge', shellyDeviceId: 'sh-b1'};

describe('a device panel by role', () => {
  it.each([
    // role, settings in reach, removal offered
    ['monitor', false, false],
    ['control', false, false],
    ['admin', true, true],
    ['coowner', true, true],
  ] as const)('%s', async (role, settings, removal) => {
    app.vessel({lt_devices: JSON.stringify([VALVE, SENSOR])}, undefined, role);
    const {page} = await app.open();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('navigate_view', {detail: 'settings'})));
    await page.getByRole('tab', {name: 'Devices'}).click();
    for (const device of [VALVE, SENSOR]) {
      await page.getByRole('button', {name: `Device Settings ${device.name}`}).click();
      const enabled = page.getByRole('checkbox', {name: 'Device Enabled'});
      await enabled.waitFor();
      expect(await enabled.isDisabled()).toBe(!settings);
      const sentence = page.getByText(
        `You're “${ROLE_LABELS[role as Role]}” on this vessel, so you can't change this device’s settings or remove it.`,
      );
      expect(await sentence.count()).toBe(settings ? 0 : 1);
      expect(await page.getByRole('button', {name: '🗑️ Remove device'}).count()).toBe(removal ? 1 : 0);
      expect(await page.getByTitle('Rename this device').count()).toBe(settings ? 1 : 0);
      expect(await contrastProblems(page, '.device-settings')).toEqual([]);
      await page.getByRole('button', {name: `Device Settings ${device.name}`}).click();
    }
  });
});

describe('the valve’s stop by role', () => {
  it.each([
    // role, whether the stop goes on its way (here to find no road: no hub, no gateway address)
    ['monitor', false],
    ['control', true],
    ['admin', true],
  ] as const)('%s', async (role, taken) => {
    app.vessel({lt_devices: JSON.stringify([VALVE])}, undefined, role);
    const {page} = await app.open();
    await page.getByRole('tab', {name: '💧 Water'}).click();
    await page.getByRole('button', {name: /Stop Water/}).click();
    const refused = page.getByText('🔒 Monitor-only access — controls are disabled for your account.');
    const toast = page.locator('.valve-toast');
    await (taken ? toast : refused).waitFor();
    if (taken) expect(await toast.textContent()).toMatch(/^No route to the valve/);
    expect(await (taken ? refused : toast).count()).toBe(0);
  });
});
