// A device's removal from the Devices tab, which goes through even when the device refuses.

import {screen, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {mountDevicesTab, vessel} from '../../testing/devices_tab';
import {getDevices} from '../../vessel/vehicle_manager';

const mount = mountDevicesTab;

describe('removing a device', () => {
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
