// The Devices tab as a person uses it: the grouped list, a panel's switches, the battery presets
// and a removal that goes through even when the hub refuses.

import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {getDevices} from '../../vessel/vehicle_manager';
import {SettingsScreen} from '../SettingsScreen';

function vessel(devices: unknown[]) {
  localStorage.setItem('lt_vehicles', JSON.stringify({v_1: {id: 'v_1', config: {}}}));
  localStorage.setItem('lt_active_vehicle_id', 'v_1');
  localStorage.setItem('lt_devices', JSON.stringify(devices));
}

const mount = () => ({
  user: userEvent.setup(),
  ...render(<SettingsScreen user={null} tab="devices" fetchLatest={async () => null} />),
});

describe('the Devices tab', () => {
  it('groups the devices and says which groups are empty', () => {
    vessel([
      {id: 'sh_1', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge'},
      {id: 'v_1', type: 'linktap_valve', name: 'Main valve', enabled: false, linktapDeviceId: 'LT9'},
    ]);
    mount();
    expect(screen.getByText('No location / gps devices configured.')).toBeTruthy();
    expect(screen.getByText('🚰 LinkTap Valve · LT9')).toBeTruthy();
    expect(screen.getByText('DISABLED')).toBeTruthy();
  });

  it('a flood sensor never set shows battery-powered ticked; unticking stores false and it stays unticked', async () => {
    vessel([{id: 'sh_1', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge'}]);
    const {user} = mount();
    await user.click(screen.getByRole('button', {name: 'Device Settings Bilge'}));
    const box = screen.getByRole('checkbox', {name: /Battery-powered/}) as HTMLInputElement;
    expect(box.checked).toBe(true);
    await user.click(box);
    expect(getDevices()[0]?.batteryPowered).toBe(false);
    expect((screen.getByRole('checkbox', {name: /Battery-powered/}) as HTMLInputElement).checked).toBe(false);
  });

  it('renames a device with Enter, trimmed', async () => {
    vessel([{id: 'sh_1', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge'}]);
    const {user} = mount();
    await user.click(screen.getByRole('button', {name: 'Device Settings Bilge'}));
    await user.click(screen.getByTitle('Rename this device'));
    const field = screen.getByLabelText('Device name');
    await user.clear(field);
    await user.type(field, '  Aft bilge {Enter}');
    expect(getDevices()[0]?.name).toBe('Aft bilge');
  });

  it('AGM on 24 V fills the thresholds; editing one rounds it and reads Custom', async () => {
    vessel([]);
    const {user} = mount();
    await user.click(screen.getByRole('tab', {name: 'Advanced Options'}));
    await user.selectOptions(screen.getByLabelText('System'), '24');
    await user.selectOptions(screen.getByLabelText('Battery Type'), 'agm');
    expect(
      ['lt_batt_crit_v', 'lt_batt_low_v', 'lt_batt_normal_v', 'lt_batt_charge_v', 'lt_batt_over_v'].map((k) =>
        localStorage.getItem(k),
      ),
    ).toEqual(['23.6', '24', '25.6', '27.2', '29.4']);
    const low = screen.getByLabelText(/^Low Voltage/, {selector: 'input[min="8"]'});
    await user.clear(low);
    await user.type(low, '24.44');
    expect(localStorage.getItem('lt_batt_low_v')).toBe('24.4');
    expect((screen.getByLabelText('Battery Type') as HTMLSelectElement).value).toBe('custom');
  });

  it('removes a Shelly device from the app whatever the reset answered', async () => {
    vessel([{id: 'sh_1', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge'}]);
    const {user} = mount();
    await user.click(screen.getByRole('button', {name: 'Device Settings Bilge'}));
    await user.click(screen.getByRole('button', {name: '🗑️ Remove device'}));
    const dialog = screen.getByRole('dialog', {name: 'Remove Device'});
    expect(dialog.textContent).toContain("This device's local IP isn't known");
    await user.click(within(dialog).getByRole('checkbox'));
    await user.click(within(dialog).getByRole('button', {name: 'Remove'}));
    expect(await screen.findByText('No devices configured. Go to "+ Add a device" to get started.')).toBeTruthy();
    expect(getDevices()).toEqual([]);
  });
});
