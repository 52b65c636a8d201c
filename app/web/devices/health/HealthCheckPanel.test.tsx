// The health check panel against a fake device: a sleeping flood sensor, a stale address stored
// at once, and the fixes ("Register cloud alerts", the vessel password) with their rescan.

import {fireEvent, render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {config} from '../../base/config';
import {FakeLinkTapGateway} from '../../testing/fake_linktap_gateway';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeShelly} from '../../testing/fake_shelly';
import {HealthCheckPanel} from './HealthCheckPanel';
import type {ScanContext} from './health_check';

// The built-in cloud endpoint, which the fixes write.
const ENDPOINT = config.cloudApiBase.replace(/\/+$/, '');
const CONTEXT: ScanContext = {
  webhookBase: ENDPOINT,
  webhookSecret: 'sec',
  signedIn: true,
  localDeviceHttp: true,
};
const context = () => CONTEXT;
const noWait = async () => {};

function vessel(device: Record<string, unknown>) {
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem('lt_devices', JSON.stringify([device]));
}

describe('the health check panel', () => {
  it('of a valve holds its gateway’s address, and a new address scans again', async () => {
    const gateway = new FakeLinkTapGateway('GW1', [{id: 'D1', name: 'Deck', watering: false}]);
    installFakeShell().lan.add('10.77.0.40', gateway.device);
    localStorage.setItem('lt_gateway_id', 'GW1');
    const valve = {id: 'v', type: 'linktap_valve', linktapGatewayId: 'GW1', linktapDeviceId: 'D1'};
    vessel(valve);
    // The app's own context: the vessel's gateway as stored.
    render(<HealthCheckPanel device={valve} wait={noWait} />);
    fireEvent.click(screen.getByRole('button', {name: '🩺 Scan for issues'}));
    expect(await screen.findByText('Local gateway address not set')).toBeTruthy();
    await userEvent.type(screen.getByRole('textbox', {name: 'Local Gateway IP'}), '10.77.0.40{Enter}');
    expect(await screen.findByText('Local gateway reachable')).toBeTruthy();
    expect(screen.queryByText('Local gateway address not set')).toBeNull();
  });

  it('finds a sleeping flood sensor asleep, not broken', async () => {
    installFakeShell().lan.add('10.77.0.51', new FakeShelly({id: 'shellyflood-1', asleep: true}).device);
    const device = {id: 'd1', type: 'shelly_sensor', role: 'Flood Sensor', shellyDeviceId: 'shellyflood-1'};
    render(<HealthCheckPanel device={device} host="10.77.0.51" context={context} wait={noWait} />);
    expect(screen.getByText('Checks connectivity, password, sensors, and cloud-alert wiring.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: '🩺 Scan for issues'}));
    expect(await screen.findByText('Device is asleep')).toBeTruthy();
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    expect(screen.getByText('1 issue found.')).toBeTruthy();
  });

  it('stores a stale address at once, registers cloud alerts and scans again', async () => {
    const shell = installFakeShell();
    const sensor = new FakeShelly({
      id: 'shellyplus1pm-1',
      app: 'Plus1PM',
      password: 'Pw234567',
      hookTypes: ['switch.on', 'switch.off'],
      status: {wifi: {sta_ip: '10.77.0.60', rssi: -50}, 'switch:0': {output: true}},
    });
    shell.lan.add('10.77.0.60', sensor.device);
    localStorage.setItem('sh_local_password', 'Pw234567');
    localStorage.setItem('sh_local_password_vid', 'v1');
    localStorage.setItem('sh_webhook_secret', 'sec');
    localStorage.setItem('sh_webhook_secret_vid', 'v1');
    const device = {
      id: 'd1',
      type: 'shelly_sensor',
      role: 'Switch',
      shellyDeviceId: 'shellyplus1pm-1',
      localIp: '10.77.0.50',
    };
    vessel(device);
    render(<HealthCheckPanel device={device} host="10.77.0.60" context={context} wait={noWait} />);
    fireEvent.click(screen.getByRole('button', {name: '🩺 Scan for issues'}));
    expect(await screen.findByText('Stored IP is stale')).toBeTruthy();
    expect(JSON.parse(localStorage.getItem('lt_devices') ?? '[]')[0].localIp).toBe('10.77.0.60');
    expect(screen.getByText('Cloud alerts not registered')).toBeTruthy();
    expect(screen.getByText('2 issues found.')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', {name: '🔧 Register cloud alerts'}));
    await waitFor(() => expect(screen.queryByText('Cloud alerts not registered')).toBeNull());
    expect(await screen.findByText('Cloud alerts registered')).toBeTruthy();
    expect(sensor.hooks.map((h) => h.event)).toEqual(['switch.on', 'switch.off']);
    expect(sensor.hooks[0]?.urls[0]).toBe(
      `${ENDPOINT}/api/shelly?vid=v1&device=shellyplus1pm-1&event=switch.on&out=1&ip=\${status.wifi.sta_ip}&k=sec`,
    );
  });

  it('fails "Set vessel password" without a vessel password', async () => {
    installFakeShell().lan.add('10.77.0.50', new FakeShelly({id: 'shellyplus1pm-1', app: 'Plus1PM'}).device);
    const device = {
      id: 'd1',
      type: 'shelly_sensor',
      role: 'Switch',
      shellyDeviceId: 'shellyplus1pm-1',
      localIp: '10.77.0.50',
    };
    vessel(device);
    render(<HealthCheckPanel device={device} host="10.77.0.50" context={context} wait={noWait} />);
    fireEvent.click(screen.getByRole('button', {name: '🩺 Scan for issues'}));
    fireEvent.click(await screen.findByRole('button', {name: '🔧 Set vessel password'}));
    expect(
      await screen.findByText(
        'Fix failed: This vessel has no Device Password yet — set one in Settings → Vessel → Advanced Vessel Settings first.',
      ),
    ).toBeTruthy();
  });
});
