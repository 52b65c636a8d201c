// The "Add Shelly Device" dialog over the fake shell: a device already on the network added by
// its address, and a new one through its hotspot with the vessel's saved Wi-Fi filled in.

import {fireEvent, screen} from '@testing-library/react';
import {describe, expect, it, onTestFinished} from 'vitest';

import {provideCloudSession} from '../../cloud/session';
import {configureByAddress, openAddShelly, storedDevices as stored} from '../../testing/add_shelly';
import {FakeShelly} from '../../testing/fake_shelly';
import {AP_HOST} from './shelly_setup';

describe('adding a Shelly device', () => {
  it('by its address: configures it, confirms the detected type and adds it with its name', async () => {
    const meter = new FakeShelly({
      id: 'shellyplus1pm-aa',
      app: 'Plus1PM',
      model: 'SNSW-001P16EU',
      ver: '1.4.4',
      hookTypes: ['switch.on', 'switch.off'],
    });
    // Signed in, the vessel's webhook secret here: the device is armed, and the dialog says where to.
    onTestFinished(provideCloudSession({uid: () => 'ann', idToken: async () => 'token-ann'}));
    localStorage.setItem('sh_webhook_secret', 'hook-secret');
    localStorage.setItem('sh_webhook_secret_vid', 'v1');
    const {shell, onClose} = openAddShelly();
    shell.lan.add('10.77.0.50', meter.device);
    configureByAddress('10.77.0.50');
    expect(await screen.findByText('Confirm Device Type')).toBeTruthy();
    expect(screen.getByText('Detected hardware: SNSW-001P16EU')).toBeTruthy();
    expect(screen.getByText("✓ We identified this device as a Switch. Adjust above if that's not right.")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('e.g. Cabin Fan'), {target: {value: ' Cabin Fan '}});
    fireEvent.click(screen.getByRole('button', {name: 'Add Device'}));
    expect(await screen.findByText('Device Armed!')).toBeTruthy();
    expect(screen.getByText('It reports its alerts to the cloud.')).toBeTruthy();
    expect(screen.getByText('No hub on this vessel — sensors report straight to the cloud.')).toBeTruthy();
    expect(meter.hooks.map((h) => h.urls[0])).toEqual([
      expect.stringMatching(/event=switch\.on.*&k=hook-secret$/),
      expect.stringMatching(/event=switch\.off.*&k=hook-secret$/),
    ]);
    expect(stored()).toEqual([
      expect.objectContaining({
        type: 'shelly_sensor',
        role: 'Switch',
        name: 'Cabin Fan',
        shellyDeviceId: 'shellyplus1pm-aa',
        localIp: '10.77.0.50',
        mdnsHost: 'shellyplus1pm-aa.local',
        fwVersion: '1.4.4',
        batteryPowered: false,
      }),
    ]);
    expect(meter.bleEnabled).toBe(false);
    fireEvent.click(screen.getByRole('button', {name: 'Done'}));
    expect(onClose).toHaveBeenCalled();
  });

  it('through its hotspot, with the vessel’s saved Wi-Fi filled in for an owner', async () => {
    const sensor = new FakeShelly({id: 'shellyflood-bb', app: 'Flood'});
    localStorage.setItem('lt_is_owner', '1');
    localStorage.setItem('sh_wifi_v1', JSON.stringify({ssid: 'BoatNet', password: 'waves123', savedAt: 1}));
    const {shell} = openAddShelly();
    shell.lan.add(AP_HOST, sensor.device);
    fireEvent.click(screen.getByRole('button', {name: /Set up via Wi-Fi AP/}));
    fireEvent.click(screen.getByRole('button', {name: '🔌 Check connection'}));
    expect(await screen.findByText('✓ Connected to SNSN-0013A.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: 'Connect to vessel Wi-Fi →'}));
    expect((screen.getByPlaceholderText('e.g. BoatNetwork') as HTMLInputElement).value).toBe('BoatNet');
    expect(screen.getByText('Use a different Wi-Fi for this sensor')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: 'Connect & Arm'}));
    expect(await screen.findByText('Confirm Device Type')).toBeTruthy();
    expect(sensor.wifi).toEqual({config: {sta: {ssid: 'BoatNet', pass: 'waves123', is_open: false, enable: true}}});
    fireEvent.click(screen.getByRole('button', {name: 'Add Device'}));
    expect(await screen.findByText(/Reconnect this computer to your normal Boat\/RV Wi-Fi\./)).toBeTruthy();
    expect(stored()[0]).toMatchObject({role: 'Flood Sensor', name: 'Flood Sensor', batteryPowered: true});
    expect(stored()[0]).not.toHaveProperty('localIp');
  });
});
