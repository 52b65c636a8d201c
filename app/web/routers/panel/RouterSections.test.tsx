// The router panel's sections on a GL.iNet: an APN read back as another name, a LAN move listing
// the devices it strands, data use, blocking one of the vessel's own devices, a short Wi-Fi key,
// transmit power, and routing sensors with one of them asleep.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeAgent} from '../../testing/routers/fake_agent';
import {FakeGlinet} from '../../testing/routers/fake_glinet';
import {memoryVessel, type TestVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from '../../testing/routers/shadows';
import {forgetHubLitePort} from '../agent/agent_port';
import {readRouterBackup} from '../backup/router_backup';
import {forgetGlinetSession} from '../drivers/glinet_rpc';
import {credentialsKey} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import {RouterPanel} from './RouterPanel';
import {provideSensorWiring} from './sensor_routing';

const VID = 'v_boat00001';
const HOST = '192.168.8.1';
const ROUTER: VesselDevice = {
  id: 'ovi_net_9483c4123456',
  type: 'network_device',
  name: 'Router',
  netVendor: 'glinet',
  netHost: HOST,
};
const SENSOR: VesselDevice = {
  id: 'sh_bilge',
  type: 'shelly',
  name: 'Bilge sensor',
  localIp: '192.168.8.50',
  enabled: true,
};

let cloud: FakeCloud;
let vessel: TestVessel;
let router: FakeGlinet;
let undo: (() => void)[];

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  forgetGlinetSession();
  forgetHubLitePort();
  vessel = memoryVessel(VID, [ROUTER, SENSOR]);
  undo = [useFakeCloudForRouters(cloud, vessel)];
  const shell = installFakeShell();
  router = new FakeGlinet({shadow: ADMIN_SHADOW});
  shell.lan.add(HOST, router.device);
  localStore.setJson(credentialsKey(ROUTER.id), {username: 'root', password: ADMIN_PASSWORD});
});
afterEach(() => {
  for (const step of undo) step();
});

const open = async (user: ReturnType<typeof userEvent.setup>, title: RegExp) => {
  const summary = screen.getByText(title);
  await user.click(summary);
  return within(summary.closest('details') as HTMLElement);
};
const status = () => screen.getByRole('status').textContent;
const noWait = async () => {};

describe('the router panel’s sections', () => {
  it('reads an APN back as another name as not applied, and shows the data use', async () => {
    let apn = 'broadband';
    router.modules.set('modem.get_config', () => ({apn, auth: 'none'}));
    router.modules.set('modem.set_connect', () => {
      apn = 'fast.t-mobile.com';
      return {};
    });
    routersArea(cloud).usage.set(`${VID}/${ROUTER.id}`, {cycle: 0, cellular: 1024, wifi: 2048, wired: 1024});
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const cellular = await open(user, /^Cellular/);
    await screen.findByText('APN loaded from the router.');
    expect(await cellular.findByText('3.0 MB of 4.0 MB (75%) avoided the data plan this cycle.')).toBeTruthy();
    expect(readRouterBackup(ROUTER.id)?.apn).toEqual({apn: 'broadband', auth: 'NONE'});
    await user.click(cellular.getByRole('button', {name: 'Apply APN'}));
    await user.click(screen.getByRole('button', {name: 'Apply'}));
    await waitFor(() =>
      expect(status()).toBe(
        'The router reports APN “fast.t-mobile.com”, not “broadband” — it may still be reconnecting; reload in a moment.',
      ),
    );
    expect(screen.getByRole('status').className).toContain('result-error');
  });

  it('fills the APN from a preset and keeps the data plan on the router record', async () => {
    router.modules.set('modem.get_config', () => ({apn: 'broadband', auth: 'none'}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const cellular = await open(user, /^Cellular/);
    await screen.findByText('APN loaded from the router.');
    expect(cellular.getByText('Data since the modem last reset: 0 MB')).toBeTruthy();
    await user.selectOptions(cellular.getByLabelText('Preset'), 'T-Mobile (fast.t-mobile.com)');
    expect((cellular.getByLabelText('APN') as HTMLInputElement).value).toBe('fast.t-mobile.com');
    await user.type(cellular.getByLabelText('Data plan (GB per month)'), '1.5');
    await user.type(cellular.getByLabelText('resets on day'), '3');
    await user.click(cellular.getByRole('button', {name: 'Save data plan'}));
    expect(vessel.list[0]).toMatchObject({netDataLimitMb: 1536, netDataCycleDay: 3});
  });

  it('lists the devices a LAN move would strand before sending it, then moves the router', async () => {
    router.modules.set('lan.get_config_list', () => ({
      config_list: [{name: 'lan', ip: '192.168.8.1', netmask: '255.255.255.0', start: '100', end: '250'}],
    }));
    router.modules.set('netmode.get_mode', () => ({mode: 'router'}));
    router.modules.set('lan.set_config', () => ({}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const network = await open(user, /^Network/);
    await screen.findByText('Network settings loaded from the router.');
    expect(network.getByText('Router mode: router')).toBeTruthy();
    const ip = network.getByLabelText('Router IP');
    await user.clear(ip);
    await user.type(ip, '10.0.0.1');
    await user.click(network.getByRole('button', {name: 'Apply LAN change…'}));
    const dialog = within(screen.getByRole('alertdialog'));
    expect(dialog.getByText('Bilge sensor — 192.168.8.50')).toBeTruthy();
    expect(router.callsOf('lan.set_config')).toEqual([]);
    await user.click(dialog.getByRole('button', {name: 'Yes, move to 10.0.0.1'}));
    await screen.findByText(/^LAN change sent\. The router is moving to 10\.0\.0\.1/);
    expect(router.callsOf('lan.set_config')[0]?.params).toMatchObject({interface: 'lan', ip: '10.0.0.1'});
    expect(vessel.list[0]?.netHost).toBe('10.0.0.1');
  });

  it('warns before blocking one of the vessel’s own devices', async () => {
    let blocked = false;
    router.modules.set('clients.get_list', () => ({
      clients: [{mac: 'AA:00:00:00:00:50', ip: '192.168.8.50', type: 0, online: true, blocked}],
    }));
    router.modules.set('clients.block_client', () => {
      blocked = true;
      return {};
    });
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const clients = await open(user, /^Connected devices/);
    await user.click(await clients.findByRole('button', {name: 'Block Bilge sensor'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      'Bilge sensor is one of your own devices. Blocking it stops it reaching the internet, so its alerts will not get through until you unblock it.',
    );
    await user.click(screen.getByRole('button', {name: 'Block'}));
    await screen.findByText('Blocked from the internet.');
    expect(router.callsOf('clients.block_client')[0]?.params).toEqual({mac: 'aa:00:00:00:00:50', block: true});
  });

  it('refuses a 7-character Wi-Fi key without sending it', async () => {
    router.modules.set('wifi.get_config', () => ({
      res: [{device: 'radio0', band: '5g', ifaces: [{name: 'wlan0', ssid: 'Boat', enabled: true, guest: false}]}],
    }));
    router.modules.set('wifi.set_config', () => ({}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const wifi = await open(user, /^Wi-Fi$/);
    await user.type(await wifi.findByLabelText('New password for Boat'), 'seven77');
    await user.click(wifi.getByRole('button', {name: 'Apply to Boat'}));
    expect(status()).toBe('Wi-Fi passwords must be at least 8 characters.');
    expect(router.callsOf('wifi.set_config')).toEqual([]);
    await user.type(wifi.getByLabelText('New password for Boat'), '8');
    await user.click(wifi.getByRole('button', {name: 'Apply to Boat'}));
    await user.click(screen.getByRole('button', {name: 'Change it'}));
    await screen.findByText('Wi-Fi updated.');
    expect(router.callsOf('wifi.set_config')[0]?.params).toMatchObject({iface_name: 'wlan0', key: 'seven778'});
  });

  it('asks before renaming a main network, and sends only what changed', async () => {
    router.modules.set('wifi.get_config', () => ({
      res: [{device: 'radio0', band: '5g', ifaces: [{name: 'wlan0', ssid: 'Boat', enabled: true, guest: false}]}],
    }));
    router.modules.set('wifi.set_config', () => ({}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const wifi = await open(user, /^Wi-Fi$/);
    const name = await wifi.findByLabelText('Name of Boat');
    await user.clear(name);
    await user.type(name, 'Kestrel');
    await user.click(wifi.getByLabelText('Hidden'));
    await user.click(wifi.getByRole('button', {name: 'Apply to Boat'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      "⚠️ Changing this network's name disconnects everything using it — including this app, if you are on this Wi-Fi. You may need to rejoin.",
    );
    await user.click(screen.getByRole('button', {name: 'Change it'}));
    await screen.findByText('Wi-Fi updated.');
    expect(router.callsOf('wifi.set_config')[0]?.params).toEqual({iface_name: 'wlan0', ssid: 'Kestrel', hidden: true});
  });

  it('changes a radio’s transmit power in the form the router reports it', async () => {
    const radios = [
      {device: 'radio0', band: '2g', txpower: 20 as number | string, ifaces: []},
      {device: 'radio1', band: '5g', txpower: 'max' as number | string, ifaces: []},
    ];
    router.modules.set('wifi.get_config', () => ({res: radios}));
    router.modules.set('wifi.set_config', (params) => {
      const {device, txpower} = params as {device: string; txpower: number | string};
      const radio = radios.find((r) => r.device === device);
      if (radio) radio.txpower = txpower;
      return {};
    });
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    const wifi = await open(user, /^Wi-Fi$/);
    const dbm = await wifi.findByLabelText('Transmit power of 2g (dBm)');
    expect((dbm as HTMLInputElement).value).toBe('20');
    await user.clear(dbm);
    await user.type(dbm, '12.5');
    await user.click(wifi.getByRole('button', {name: 'Apply transmit power'}));
    expect(status()).toBe('Enter the transmit power as a whole number of dBm, such as 20.');
    expect(router.callsOf('wifi.set_config')).toEqual([]);
    await user.clear(dbm);
    await user.type(dbm, '15');
    await user.click(wifi.getByRole('button', {name: 'Apply transmit power'}));
    await screen.findByText('Wi-Fi updated.');

    await user.selectOptions(wifi.getByLabelText('Transmit power of 5g'), 'low');
    await user.click(wifi.getByRole('button', {name: 'Apply transmit power'}));
    await waitFor(() => expect(router.callsOf('wifi.set_config')).toHaveLength(2));
    expect(router.callsOf('wifi.set_config').map((c) => c.params)).toEqual([
      {device: 'radio0', txpower: 15},
      {device: 'radio1', txpower: 'low'},
    ]);
    // Read back as set: nothing is left to apply.
    await waitFor(() => expect(wifi.queryByRole('button', {name: 'Apply transmit power'})).toBeNull());
  });

  it('routes the sensors through the router’s relay and names the one asleep', async () => {
    const agent = new FakeAgent('mgmt-key-1');
    installFakeShell().lan.add(HOST, router.device).add(`${HOST}:8722`, agent.device);
    const pointed: string[] = [];
    undo.push(
      provideSensorWiring({
        sensors: () => [
          {id: 'sh_bilge', name: 'Bilge sensor', hosts: ['192.168.8.50']},
          {id: 'sh_fridge', name: 'Fridge sensor', hosts: ['192.168.8.52', 'shelly-fridge.local']},
        ],
        answers: async (host) => host === '192.168.8.50',
        point: async (sensor, host, target) => {
          pointed.push(`${sensor.id}@${host} → ${target.kind === 'router' ? target.url : 'cloud'}`);
        },
      }),
    );
    const user = userEvent.setup();
    render(<RouterPanel device={{...ROUTER, netAgentEnrolled: true}} canChange wait={noWait} />);
    const routing = await open(user, /Route sensors through this router/);
    await user.click(routing.getByRole('button', {name: 'Route through the router'}));
    await user.click(screen.getByRole('button', {name: 'Yes'}));
    await screen.findByText('1 routed; 1 could not be reached (Fridge sensor). Wake them and try again.');
    expect(pointed).toEqual(['sh_bilge@192.168.8.50 → http://192.168.8.1:8722/cgi-bin/report']);
  });
});
