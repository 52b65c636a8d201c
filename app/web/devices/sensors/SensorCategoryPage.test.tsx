// The sensor category pages and their cards over the fake shell: the empty text, a flood found
// over the LAN, a sleeping sensor and an unreachable meter, a relay switched, and "Not connected".

import {fireEvent, render, screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeShelly} from '../../testing/fake_shelly';
import {MY_ROLE_KEY} from '../../vessel/roles';
import {PowerPage, SensorCategoryPage} from './SensorCategoryPage';

function vessel(devices: unknown[]) {
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem('lt_devices', JSON.stringify(devices));
}

const floodDevice = {
  id: 'f1',
  type: 'shelly_sensor',
  role: 'Flood Sensor',
  name: 'Bilge',
  shellyDeviceId: 'shellyflood-1',
  localIp: '10.77.0.51',
};

describe('a category page', () => {
  it('says how to add a sensor when it has none', () => {
    vessel([]);
    render(<SensorCategoryPage category="environment" />);
    expect(
      screen.getByText('No environmental sensors configured yet. Add one in Settings → Devices → + Add a device.'),
    ).toBeTruthy();
  });

  it('shows a flood read over the LAN, and a sleeping sensor that does not answer as asleep', async () => {
    const shell = installFakeShell();
    const sensor = new FakeShelly({
      id: 'shellyflood-1',
      status: {'flood:0': {alarm: true}, 'devicepower:0': {battery: {percent: 64}}},
    });
    shell.lan.add('10.77.0.51', sensor.device);
    vessel([
      floodDevice,
      {...floodDevice, id: 'f2', name: 'Forepeak', shellyDeviceId: 'shellyflood-2', localIp: '10.77.0.52'},
    ]);
    render(<SensorCategoryPage category="flood" />);
    expect(await screen.findByText('🚨 FLOOD DETECTED')).toBeTruthy();
    expect(screen.getByText('🔋 64%')).toBeTruthy();
    expect(screen.getAllByText('🏠 LOCAL')).toHaveLength(1);
    expect(await screen.findByText('🔋 Battery sensor — asleep.')).toBeTruthy();
    // Woken, the sensor answers the 🔄 button.
    const asleep = new FakeShelly({id: 'shellyflood-2', status: {'flood:0': {alarm: false}}});
    shell.lan.add('10.77.0.52', asleep.device);
    const buttons = screen.getAllByRole('button', {name: 'Read now (device must be awake)'});
    fireEvent.click(buttons[1] as HTMLElement);
    expect(await screen.findByText('✅ DRY (SAFE)')).toBeTruthy();
  });

  it('names an unreachable meter by the road that failed', async () => {
    installFakeShell();
    vessel([
      {
        id: 'm1',
        type: 'shelly_sensor',
        role: 'Low Power Sensor',
        name: 'House',
        shellyDeviceId: 'shellyplusuni-1',
        localIp: '10.77.0.59',
      },
    ]);
    render(<PowerPage />);
    expect(await screen.findByText('Unreachable on local network')).toBeTruthy();
    expect(screen.getByRole('region', {name: 'Batteries (10-26v)'})).toBeTruthy();
    expect(screen.queryByRole('region', {name: 'Control'})).toBeNull();
  });

  it.each([
    ['control', true],
    ['monitor', false],
  ])('switches a relay on its card for a role that may control devices: %s', async (role, offered) => {
    const shell = installFakeShell();
    const relay = new FakeShelly({id: 'shellyplus1pm-1', status: {'switch:1': {output: false, apower: 0}}});
    shell.lan.add('10.77.0.61', relay.device);
    localStorage.setItem(MY_ROLE_KEY, role);
    vessel([
      {
        id: 'r1',
        type: 'shelly_sensor',
        role: 'Switch',
        name: 'Fridge',
        shellyDeviceId: 'shellyplus1pm-1',
        localIp: '10.77.0.61',
        switchChannel: 1,
      },
    ]);
    render(<PowerPage />);
    expect(await screen.findByText('⚪ OFF')).toBeTruthy();
    if (!offered) {
      expect(screen.queryByRole('button', {name: 'Turn on'})).toBeNull();
      expect(screen.getByText(/so you can't/)).toBeTruthy();
      return;
    }
    expect(screen.queryByRole('button', {name: 'Turn off'})).toBeNull();
    fireEvent.click(screen.getByRole('button', {name: 'Turn on'}));
    expect(await screen.findByText('🔌 ON')).toBeTruthy();
    expect(relay.switchState).toEqual({id: 1, on: true});
    expect(screen.getByRole('button', {name: 'Turn off'})).toBeTruthy();
  });
});
