// A sensor's dashboard tile over the fake shell: a local read with its source and level, the
// trend of its readings, "Not connected" once it has been silent past the threshold, and the
// Shelly cloud road, which takes only a bare host name for its server.

import {act, render, screen, waitFor} from '@testing-library/react';
import {describe, expect, it, vi} from 'vitest';

import {installFakeShell} from '../../testing/fake_shell';
import {FakeShelly} from '../../testing/fake_shelly';
import {setPageVisibility} from '../../testing/page_visibility';
import {rewireAfterLocalRead} from '../shelly/local_events';
import {bindRpc} from '../shelly/shelly_rpc';
import {Dashboard} from '../systems/Dashboard';
import {SensorTile} from './SensorTile';
import {shellyCloudStatusUrl} from './use_sensor_status';

const T0 = 1_800_000_000_000;
const HOUR = 3600000;

function battery(voltage: number) {
  const shell = installFakeShell();
  const fake = new FakeShelly({id: 'shellyplusuni-1', app: 'PlusUni', status: {'voltmeter:100': {voltage}}});
  shell.lan.add('10.77.0.50', fake.device);
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  return {shell, fake};
}

const device = {
  id: 'd1',
  type: 'shelly_sensor',
  role: 'Low Power Sensor',
  name: 'House',
  shellyDeviceId: 'shellyplusuni-1',
  localIp: '10.77.0.50',
};

describe('the sensor tile', () => {
  it('shows a low battery read over the LAN and reports its level', async () => {
    battery(12.1);
    const onLevel = vi.fn();
    render(<SensorTile device={device} range="all" onLevel={onLevel} onOpen={() => {}} now={() => T0} />);
    expect(await screen.findByText('12.10')).toBeTruthy();
    expect(screen.getByText('LOW')).toBeTruthy();
    expect(screen.getByText('🏠 Local')).toBeTruthy();
    await waitFor(() => expect(onLevel).toHaveBeenLastCalledWith('d1', 'warn', true));
  });

  it('draws the trend of its readings within the range', async () => {
    battery(12.7);
    localStorage.setItem(
      'lt_read_hist_d1',
      JSON.stringify([
        {t: T0 - 7 * HOUR, v: 12.1},
        {t: T0 - HOUR, v: 12.5},
      ]),
    );
    const view = render(<SensorTile device={device} range="all" onLevel={() => {}} onOpen={() => {}} now={() => T0} />);
    expect(await screen.findByRole('img', {name: 'Trend 12.1 to 12.7 V'})).toBeTruthy();
    view.unmount();
    render(<SensorTile device={device} range="6h" onLevel={() => {}} onOpen={() => {}} now={() => T0} />);
    expect(await screen.findByRole('img', {name: 'Trend 12.5 to 12.7 V'})).toBeTruthy();
  });

  it('marks a mains sensor not connected once its last reading is older than the threshold', async () => {
    const {shell} = battery(12.7);
    let now = T0;
    const onLevel = vi.fn();
    const view = render(<SensorTile device={device} range="all" onLevel={onLevel} onOpen={() => {}} now={() => now} />);
    expect(await screen.findByText('12.70')).toBeTruthy();
    // The device goes quiet: from now on nothing answers at its address.
    shell.lan.remove('10.77.0.50');
    now = T0 + 7 * HOUR;
    view.rerender(<SensorTile device={{...device}} range="6h" onLevel={onLevel} onOpen={() => {}} now={() => now} />);
    expect(await screen.findByText('Not connected')).toBeTruthy();
    expect(screen.queryByText('NORMAL')).toBeNull();
    // Not reporting within its limit, which the dashboard's chip names.
    await waitFor(() => expect(onLevel).toHaveBeenLastCalledWith('d1', 'warn', false));
  });
});

describe('the tile’s reads', () => {
  it('reads every 12 s while the page is shown, none while it is hidden, one when it is shown again', async () => {
    const {fake} = battery(12.6);
    // The page's first local read of a device also wires its hooks, which reads it too: wired
    // here first, with the clock running, so that only the tile's reads are counted.
    await rewireAfterLocalRead(device, bindRpc(device.localIp));
    const wired = fake.methods().length;
    vi.useFakeTimers();
    const reads = () =>
      fake
        .methods()
        .slice(wired)
        .filter((method) => method === 'Shelly.GetStatus').length;
    const wait = async (ms: number) => {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(ms);
      });
    };
    render(<SensorTile device={device} range="all" onLevel={() => {}} onOpen={() => {}} now={() => T0} />);
    await wait(0);
    expect(reads()).toBe(1);
    await wait(24_000);
    expect(reads()).toBe(3);

    act(() => setPageVisibility('hidden'));
    await wait(120_000);
    expect(reads()).toBe(3);

    act(() => setPageVisibility('visible'));
    await wait(0);
    expect(reads()).toBe(4);
    await wait(12_000);
    expect(reads()).toBe(5);
    expect(screen.getByText('12.60')).toBeTruthy();
  });
});

describe('the Shelly cloud address', () => {
  it.each<[string, string | null]>([
    ['shelly-49-eu.shelly.cloud', 'https://shelly-49-eu.shelly.cloud/device/status?id=a%2Fb%26c&auth_key=k%3D1'],
    ['https://evil.example.test', null],
    ['evil.example.test/steal?x=', null],
    ['evil.example.test:444', null],
    ['user@evil.example.test', null],
    ['localhost', null],
  ])('server "%s"', (server, url) => {
    expect(shellyCloudStatusUrl(server, 'a/b&c', 'k=1')).toBe(url);
  });

  it('is read when the LAN gives nothing, and never with a server that is not a bare host', async () => {
    const shell = installFakeShell();
    const asked: string[] = [];
    shell.answerHttp((request) => {
      asked.push(request.url);
      return {
        status: 200,
        body: JSON.stringify({isok: true, data: {device_status: {'voltmeter:100': {voltage: 13.7}}}}),
      };
    });
    localStorage.setItem('lt_active_vehicle_id', 'v1');
    localStorage.setItem('sh_server', 'shelly-49-eu.shelly.cloud');
    localStorage.setItem('sh_auth_key', 'key1');
    const offLan = {...device, localIp: ''};
    const view = render(<SensorTile device={offLan} range="all" onLevel={() => {}} onOpen={() => {}} />);
    expect(await screen.findByText('CHARGING')).toBeTruthy();
    expect(screen.getByText('☁️ Cloud')).toBeTruthy();
    expect(asked).toEqual(['https://shelly-49-eu.shelly.cloud/device/status?id=shellyplusuni-1&auth_key=key1']);
    view.unmount();
    localStorage.setItem('sh_server', 'evil.example.test/x?');
    render(<SensorTile device={{...offLan, id: 'd2'}} range="all" onLevel={() => {}} onOpen={() => {}} />);
    expect(await screen.findByText('No data yet')).toBeTruthy();
    expect(asked).toHaveLength(1);
  });
});

describe('on the dashboard', () => {
  it('a flood read over the LAN turns the chip to attention and leads the tiles', async () => {
    const shell = installFakeShell();
    shell.lan.add('10.77.0.51', new FakeShelly({id: 'shellyflood-1', status: {'flood:0': {alarm: true}}}).device);
    shell.lan.add(
      '10.77.0.50',
      new FakeShelly({id: 'shellyplusuni-1', status: {'voltmeter:100': {voltage: 12.8}}}).device,
    );
    localStorage.setItem('lt_active_vehicle_id', 'v1');
    localStorage.setItem(
      'lt_devices',
      JSON.stringify([
        device,
        {
          id: 'f1',
          type: 'shelly_sensor',
          role: 'Flood Sensor',
          name: 'Bilge',
          shellyDeviceId: 'shellyflood-1',
          localIp: '10.77.0.51',
        },
      ]),
    );
    render(<Dashboard onNavigate={() => {}} tiles={{shelly_sensor: SensorTile}} />);
    expect(await screen.findByRole('button', {name: 'Open alerts — 1 needs attention'})).toBeTruthy();
    expect(screen.getByText('Wet')).toBeTruthy();
    expect(screen.getByText('FLOOD')).toBeTruthy();
    const tiles = screen.getAllByRole('button').filter((b) => b.tagName === 'ARTICLE');
    expect(tiles.map((t) => t.getAttribute('aria-label'))).toEqual(['Bilge', 'House']);
  });
});
