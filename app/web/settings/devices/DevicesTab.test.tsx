// The Devices tab as a person uses it: the grouped list, a panel's switches and the device a hub
// screen asks to open.

import {render, screen, within} from '@testing-library/react';
import {afterEach, describe, expect, it} from 'vitest';
import {PENDING_DEVICE_KEY} from '../../hub/navigation';
import {storeGpsCredentials} from '../../positions/gps_credentials';
import {WIZARD_TEXTS} from '../../routers/wizards/texts';
import {mountDevicesTab, vessel} from '../../testing/devices_tab';
import {installFakeShell, removeFakeShell} from '../../testing/fake_shell';
import {FakeShelly} from '../../testing/fake_shelly';
import {getDevices} from '../../vessel/vehicle_manager';
import {SettingsScreen} from '../SettingsScreen';

const mount = mountDevicesTab;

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
});

describe('what each role is offered in a device panel', () => {
  const VALVE = {id: 'v_1', type: 'linktap_valve', name: 'Galley', linktapDeviceId: 'LT9'};
  const SENSOR = {id: 'sh_1', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge'};
  it.each([
    // role, the device, its settings in reach, removal offered, the sentence of what the role cannot do
    [
      'monitor',
      VALVE,
      false,
      false,
      "You're “Monitor only” on this vessel, so you can't change this device’s settings or remove it.",
    ],
    [
      'monitor_quiet',
      SENSOR,
      false,
      false,
      "You're “Monitor, no notifications” on this vessel, so you can't change this device’s settings or remove it.",
    ],
    [
      'control',
      VALVE,
      false,
      false,
      "You're “Monitor & Control” on this vessel, so you can't change this device’s settings or remove it.",
    ],
    ['admin', VALVE, true, true, null],
    ['admin', SENSOR, true, true, null],
    ['coowner', VALVE, true, true, null],
  ] as const)('%s, %j', async (role, device, settings, removal, sentence) => {
    vessel([device]);
    localStorage.setItem('lt_my_role', role);
    const {user} = mount();
    await user.click(screen.getByRole('button', {name: `Device Settings ${device.name}`}));
    const enabled = screen.getByRole('checkbox', {name: 'Device Enabled'});
    expect(enabled.matches(':disabled')).toBe(!settings);
    const profile = device.type === 'linktap_valve' ? ['hrs', 'mins'] : [];
    for (const name of profile) expect(screen.getByRole('spinbutton', {name}).matches(':disabled')).toBe(!settings);
    if (device.type === 'shelly_sensor')
      expect(screen.getByRole('checkbox', {name: /Battery-powered/}).matches(':disabled')).toBe(!settings);
    expect(screen.queryByRole('button', {name: '🗑️ Remove device'}) !== null).toBe(removal);
    expect(screen.queryByTitle('Rename this device') !== null).toBe(settings);
    if (sentence) expect(screen.getByText(sentence)).toBeTruthy();
    else expect(screen.queryByText(/on this vessel, so you can't change this device/)).toBeNull();
    // Nothing of the vessel's record is changed by opening the panel.
    if (!settings) expect(getDevices()).toEqual([device]);
  });
});

describe('a device panel', () => {
  afterEach(removeFakeShell);

  const openPanel = async (device: Record<string, unknown>) => {
    vessel([device]);
    const view = mount();
    await view.user.click(screen.getByRole('button', {name: `Device Settings ${String(device.name)}`}));
    return view;
  };

  it.each([
    ['a Shelly device', {id: 'sh_1', type: 'shelly_sensor', role: 'Switch', name: 'Fan'}, true],
    ['a valve', {id: 'lt_1', type: 'linktap_valve', name: 'Main valve', linktapDeviceId: 'LT9'}, true],
    [
      'a position source',
      {id: 'ovi_gps_a', type: 'gps_source', role: 'GPS', name: 'Plotter', gpsSource: 'nmea'},
      false,
    ],
    ['a router', {id: 'net_1', type: 'network_device', name: 'Router', netVendor: 'glinet'}, false],
  ])('the health check shows only for the kinds it checks: %s', async (_, device, offered) => {
    await openPanel(device);
    expect(screen.queryByRole('region', {name: 'Health Check'}) !== null).toBe(offered);
  });

  it('scans a Shelly device at its local address', async () => {
    installFakeShell().lan.add('10.77.0.51', new FakeShelly({id: 'shellyflood-1', asleep: true}).device);
    const {user} = await openPanel({
      id: 'sh_1',
      type: 'shelly_sensor',
      role: 'Flood Sensor',
      name: 'Bilge',
      shellyDeviceId: 'shellyflood-1',
      localIp: '10.77.0.51',
    });
    await user.click(screen.getByRole('button', {name: '🩺 Scan for issues'}));
    expect(await screen.findByText('Device is asleep')).toBeTruthy();
  });

  it.each([
    [
      'an NMEA feed, without accuracy',
      {gpsSource: 'nmea', gpsHost: '192.168.8.20', gpsPort: 10110, gpsProtocol: 'tcp'},
      'Fix: 48.11730, 11.51667',
    ],
    [
      'a Peplink with its stored sign-in',
      {gpsSource: 'peplink', gpsHost: '192.168.50.1', gpsPort: 80},
      'Fix: 43.29000, 5.37000 (±12 m)',
    ],
    [
      'a Peplink that refuses',
      {gpsSource: 'peplink', gpsHost: '192.168.50.2', gpsPort: 80},
      'Peplink API refused the request — enable admin access for the LAN, or check the sign-in.',
    ],
  ])('tests a position source: %s', async (_, fields, line) => {
    const shell = installFakeShell();
    shell.lan.addNmea('192.168.8.20:10110', {
      text: '$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n',
    });
    const peplink = (auth: string) => (request: {headers: Record<string, string>}) =>
      request.headers.Authorization === auth
        ? {body: JSON.stringify({stat: 'ok', response: {location: {latitude: 43.29, longitude: 5.37, accuracy: 11.6}}})}
        : {body: JSON.stringify({stat: 'fail', code: 401, message: 'Unauthorized'})};
    shell.lan.add('192.168.50.1:80', peplink(`Basic ${btoa('admin:pep')}`));
    shell.lan.add('192.168.50.2:80', peplink('none'));
    storeGpsCredentials('ovi_gps_a', {username: '', password: 'pep'});
    const {user} = await openPanel({id: 'ovi_gps_a', type: 'gps_source', role: 'GPS', name: 'Plotter', ...fields});
    await user.click(screen.getByRole('button', {name: 'Test'}));
    expect((await screen.findByRole('status')).textContent).toBe(line);
  });

  it('offers the primary choice with two sources, makes the chosen one the only primary, and not to a watcher', async () => {
    const plotter = {id: 'ovi_gps_a', type: 'gps_source', role: 'GPS', name: 'Plotter', gpsSource: 'nmea'};
    const router = {
      id: 'ovi_gps_b',
      type: 'gps_source',
      role: 'GPS',
      name: 'Mast',
      gpsSource: 'peplink',
      gpsPrimary: true,
    };
    vessel([plotter, router]);
    const {user, unmount} = mount();
    await user.click(screen.getByRole('button', {name: 'Device Settings Plotter'}));
    expect(
      screen.getByText(
        'This vessel has 2 GPS sources. The primary is the one the position, anchor watch and event log lead with.',
      ),
    ).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Make this the primary source'}));
    expect(getDevices().map((d) => [d.id, d.gpsPrimary === true])).toEqual([
      ['ovi_gps_a', true],
      ['ovi_gps_b', false],
    ]);
    expect(await screen.findByText('✓ This is the primary source.')).toBeTruthy();
    unmount();
    localStorage.setItem('lt_my_role', 'monitor');
    const watcher = mount();
    await watcher.user.click(screen.getByRole('button', {name: 'Device Settings Mast'}));
    expect((screen.getByRole('button', {name: 'Make this the primary source'}) as HTMLButtonElement).disabled).toBe(
      true,
    );
  });

  it('offers no primary choice with one source', async () => {
    await openPanel({id: 'ovi_gps_a', type: 'gps_source', role: 'GPS', name: 'Plotter', gpsSource: 'nmea'});
    expect(screen.queryByText(/GPS sources\. The primary/)).toBeNull();
  });

  it('a Cradlepoint source without an address fails its test and offers the router wizard with GPS first', async () => {
    installFakeShell();
    const {user} = await openPanel({
      id: 'ovi_gps_c',
      type: 'gps_source',
      role: 'GPS',
      name: 'Cellular',
      gpsSource: 'cradlepoint',
    });
    await user.click(screen.getByRole('button', {name: 'Test'}));
    expect((await screen.findByRole('status')).textContent).toBe('No router address configured.');
    await user.click(screen.getByRole('button', {name: 'Convert to a managed router'}));
    const wizard = screen.getByRole('region', {name: WIZARD_TEXTS.title});
    expect(within(wizard).getByText(WIZARD_TEXTS.gpsFirst)).toBeTruthy();
  });
});

describe('the device a hub screen asks to open', () => {
  const hub = {id: 'hub_1', type: 'network_device', name: 'Saloon hub', hubRole: true};
  const mountSettings = () => render(<SettingsScreen user={null} fetchLatest={async () => null} />);

  it('opens on the Devices tab with that device expanded, once', () => {
    vessel([hub, {id: 'sh_1', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge'}]);
    localStorage.setItem(PENDING_DEVICE_KEY, 'hub_1');
    const first = mountSettings();
    expect(screen.getByRole('tab', {name: 'Configuration'}).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByRole('button', {name: '🗑️ Remove device'})).toBeTruthy();
    expect(screen.getByTitle('Rename this device')).toBeTruthy();
    expect(localStorage.getItem(PENDING_DEVICE_KEY)).toBeNull();
    first.unmount();

    render(<SettingsScreen user={null} tab="devices" fetchLatest={async () => null} />);
    expect(screen.queryByRole('button', {name: '🗑️ Remove device'})).toBeNull();
  });

  it('is dropped when the device is not in the list', () => {
    vessel([hub]);
    localStorage.setItem(PENDING_DEVICE_KEY, 'hub_gone');
    render(<SettingsScreen user={null} tab="devices" fetchLatest={async () => null} />);
    expect(screen.queryByRole('button', {name: '🗑️ Remove device'})).toBeNull();
    expect(localStorage.getItem(PENDING_DEVICE_KEY)).toBeNull();
  });
});
