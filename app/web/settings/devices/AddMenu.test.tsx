// The Devices tab's add menu as a person uses it: each kind's form opened and closed, and the tiles
// a build without the boat network turns off.

import {render, screen, within} from '@testing-library/react';
import {afterEach, describe, expect, it} from 'vitest';
import {WIZARD_TEXTS} from '../../routers/wizards/texts';
import {mountDevicesTab, vessel} from '../../testing/devices_tab';
import {installFakeShell, removeFakeShell} from '../../testing/fake_shell';
import {FakeShelly} from '../../testing/fake_shelly';
import {DEMO_VEHICLE_ID} from '../../vessel/vessel_keys';
import {AddMenu} from './AddMenu';

const mount = mountDevicesTab;

describe('the add menu', () => {
  afterEach(removeFakeShell);

  it('adds a Shelly device by its address and lists it once the dialog closes', async () => {
    const shell = installFakeShell();
    const meter = new FakeShelly({id: 'shellyplus1pm-aa', app: 'Plus1PM', model: 'SNSW-001P16EU', ver: '1.4.4'});
    shell.lan.add('10.77.0.50', meter.device);
    vessel([]);
    const {user} = mount();
    await user.click(screen.getByRole('tab', {name: '+ Add a device'}));
    await user.click(screen.getByRole('button', {name: /Shelly Sensor/}));
    const dialog = screen.getByRole('dialog', {name: 'Add Shelly Device'});
    await user.click(within(dialog).getByRole('button', {name: /Existing Device \(Manual IP\)/}));
    await user.type(within(dialog).getByPlaceholderText('e.g. 192.168.1.50'), '10.77.0.50');
    await user.click(within(dialog).getByRole('button', {name: 'Configure Device'}));
    await user.type(await within(dialog).findByPlaceholderText('e.g. Cabin Fan'), 'Cabin Fan');
    await user.click(within(dialog).getByRole('button', {name: 'Add Device'}));
    await user.click(await within(dialog).findByRole('button', {name: 'Done'}));
    expect(screen.queryByRole('dialog', {name: 'Add Shelly Device'})).toBeNull();
    await user.click(screen.getByRole('tab', {name: 'Configuration'}));
    expect(screen.getByText('Cabin Fan')).toBeTruthy();
    expect(screen.getByText('🔌 Shelly Switch · shellyplus1pm-aa')).toBeTruthy();
  });

  it('opens the router wizard from its tile, and from a router chosen as a position source with GPS first', async () => {
    vessel([]);
    const {user} = mount();
    await user.click(screen.getByRole('tab', {name: '+ Add a device'}));
    await user.click(screen.getByRole('button', {name: /Router \/ Connectivity/}));
    const wizard = screen.getByRole('region', {name: WIZARD_TEXTS.title});
    expect(within(wizard).queryByText(WIZARD_TEXTS.gpsFirst)).toBeNull();

    await user.click(screen.getByRole('button', {name: /GPS \/ Location/}));
    expect(screen.queryByRole('region', {name: WIZARD_TEXTS.title})).toBeNull();
    await user.click(screen.getByRole('button', {name: 'Peplink router GPS'}));
    const gpsFirst = screen.getByRole('region', {name: WIZARD_TEXTS.title});
    expect(within(gpsFirst).getByText(WIZARD_TEXTS.gpsFirst)).toBeTruthy();
    expect(within(gpsFirst).getByRole('button', {name: 'Quick set-up'})).toBeTruthy();
  });

  // Nobody adds a device to the shared demo vessel, whatever their role on it: the menu is not
  // offered at all (its tiles were, each then refusing), and the tab says why.
  it.each([
    ['the demo vessel to its co-owner', DEMO_VEHICLE_ID, 'coowner', 'The demo vessel is read-only.'],
    ['a vessel to a Limited Admin', 'v_0', 'admin', "You're “Limited Admin” on this vessel, so you can't add devices."],
  ])('offers %s no add menu, and says why', async (_, vid, role, reason) => {
    vessel([]);
    localStorage.setItem('lt_active_vehicle_id', vid);
    localStorage.setItem('lt_my_role', role);
    mount();
    expect(screen.queryByRole('tab', {name: '+ Add a device'})).toBeNull();
    expect(screen.getByText(reason)).toBeTruthy();
    expect(screen.queryByRole('button', {name: /LoRa Sensor/})).toBeNull();
  });

  it('offers an admin, who may not add devices, no add menu, and says why naming the role', async () => {
    vessel([]);
    localStorage.setItem('lt_my_role', 'admin');
    mount();
    expect(screen.queryByRole('tab', {name: '+ Add a device'})).toBeNull();
    expect(screen.getByText("You're “Limited Admin” on this vessel, so you can't add devices.")).toBeTruthy();
    expect(screen.queryByRole('button', {name: /LoRa Sensor/})).toBeNull();
  });

  it('shows the chosen type as chosen, and closes its form with its tab', async () => {
    vessel([]);
    localStorage.setItem('lt_is_owner', '1');
    const {user} = mount();
    await user.click(screen.getByRole('tab', {name: '+ Add a device'}));
    await user.click(screen.getByRole('button', {name: /LoRa Sensor/}));
    expect(screen.getByRole('button', {name: /LoRa Sensor/}).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', {name: /Shelly Sensor/}).getAttribute('aria-pressed')).toBe('false');
    expect(screen.getByRole('region', {name: 'LoRa Sensor'})).toBeTruthy();
    await user.click(screen.getByRole('tab', {name: 'Advanced Options'}));
    expect(screen.queryByRole('region', {name: 'LoRa Sensor'})).toBeNull();
    await user.click(screen.getByRole('tab', {name: '+ Add a device'}));
    expect(screen.queryByRole('region', {name: 'LoRa Sensor'})).toBeNull();
    expect(screen.getByRole('button', {name: /LoRa Sensor/}).getAttribute('aria-pressed')).toBe('false');
  });

  it('opens the LoRa dialog for the owner and closes it again', async () => {
    vessel([]);
    localStorage.setItem('lt_is_owner', '1');
    const {user} = mount();
    await user.click(screen.getByRole('tab', {name: '+ Add a device'}));
    await user.click(screen.getByRole('button', {name: /LoRa Sensor/}));
    const dialog = screen.getByRole('region', {name: 'LoRa Sensor'});
    await user.click(within(dialog).getByRole('button', {name: 'Cancel'}));
    expect(screen.queryByRole('region', {name: 'LoRa Sensor'})).toBeNull();
  });
});

describe('the add menu without the boat network', () => {
  it.each([
    [{hub: true, devices: true}, [false, false], null],
    [
      {hub: false, devices: false},
      [true, true],
      /^Setting up a hub needs the desktop or mobile app\. Adding a Shelly sensor needs the desktop or mobile app\. /,
    ],
    [{hub: true, devices: false}, [false, true], /^Adding a Shelly sensor needs the desktop or mobile app\. /],
  ])('(%j) turns off the tiles that need it', (lan, off, note) => {
    render(<AddMenu onOpen={() => {}} loraBlocked={null} lan={lan} />);
    const tile = (name: RegExp) => (screen.getByRole('button', {name}) as HTMLButtonElement).disabled;
    expect([tile(/^🛰️ Hub/), tile(/^⚡ Shelly Sensor/)]).toEqual(off);
    expect([tile(/^🚰 LinkTap Valve/), tile(/^📡 GPS/), tile(/^📶 Router/)]).toEqual([false, false, false]);
    if (note) expect(screen.getByText(note)).toBeTruthy();
    else expect(screen.queryByText(/needs the desktop or mobile app/)).toBeNull();
  });
});
