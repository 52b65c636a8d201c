// More of the router panel: the factory-password warning and the admin password change, joining a
// Wi-Fi network as the internet source and the policy of when to, and restarting the modem.

import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeGlinet} from '../../testing/routers/fake_glinet';
import {memoryVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from '../../testing/routers/shadows';
import {readRouterBackup} from '../backup/router_backup';
import {forgetGlinetSession} from '../drivers/glinet_rpc';
import {PASSWORD_TEXTS} from '../lockdown/texts';
import {credentialsKey} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import {RouterPanel} from './RouterPanel';

const HOST = '192.168.8.1';
const ROUTER: VesselDevice = {id: 'ovi_net_9483c4123456', type: 'network_device', netVendor: 'glinet', netHost: HOST};
const noWait = async () => {};

let cloud: FakeCloud;
let router: FakeGlinet;
let restore: () => void;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  forgetGlinetSession();
  restore = useFakeCloudForRouters(cloud, memoryVessel('v_boat00001', [ROUTER]));
  router = new FakeGlinet({shadow: ADMIN_SHADOW});
  installFakeShell().lan.add(HOST, router.device);
  localStore.setJson(credentialsKey(ROUTER.id), {username: 'root', password: ADMIN_PASSWORD});
});
afterEach(() => restore());

const status = () => screen.getByRole('status').textContent;

describe('more of the router panel', () => {
  it('warns of the factory password, refuses a new one with a trailing space, and changes it', async () => {
    router.modules.set('system.set_password', () => ({}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByText('Router upkeep'));
    expect(await screen.findByText(PASSWORD_TEXTS.factoryWarning)).toBeTruthy();
    await user.type(screen.getByLabelText('New admin password'), 'harbour lights ');
    await user.type(screen.getByLabelText('New admin password again'), 'harbour lights ');
    await user.click(screen.getByRole('button', {name: 'Change the admin password'}));
    expect(status()).toBe(PASSWORD_TEXTS.spaces);
    expect(router.callsOf('system.set_password')).toEqual([]);
    await user.clear(screen.getByLabelText('New admin password'));
    await user.clear(screen.getByLabelText('New admin password again'));
    await user.type(screen.getByLabelText('New admin password'), 'harbour lights');
    await user.type(screen.getByLabelText('New admin password again'), 'harbour lights');
    await user.click(screen.getByRole('button', {name: 'Change the admin password'}));
    await screen.findByText('Password changed on the router and saved.');
    expect(router.callsOf('system.set_password')[0]?.params).toEqual({
      username: 'root',
      old_password: ADMIN_PASSWORD,
      new_password: 'harbour lights',
    });
    expect(localStore.json(credentialsKey(ROUTER.id))).toEqual({username: 'root', password: 'harbour lights'});
  });

  it('joins a Wi-Fi network as the internet source and reads the result back', async () => {
    let state = 0;
    router.modules.set('repeater.get_status', () => ({state, ssid: 'Marina'}));
    router.modules.set('repeater.get_saved_ap_list', () => ({res: []}));
    router.modules.set('repeater.get_config', () => ({auto: true}));
    router.modules.set('repeater.connect', () => {
      state = 3;
      return {};
    });
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByText(/^Internet source/));
    const section = within(screen.getByText(/^Internet source/).closest('details') as HTMLElement);
    await user.type(section.getByLabelText('Network name'), 'Marina');
    await user.type(section.getByLabelText('Network password'), 'harbour1');
    await user.click(section.getByRole('button', {name: 'Join'}));
    await screen.findByText(
      'The router could not join Marina. Check the password, or whether that network needs a sign-in page.',
    );
    expect(router.callsOf('repeater.connect')[0]?.params).toMatchObject({ssid: 'Marina', key: 'harbour1'});
  });

  it('edits when the router may take a saved network as its uplink, and keeps the result in the backup', async () => {
    let config: Record<string, unknown> = {auto: true};
    router.modules.set('repeater.get_status', () => ({state: 0}));
    router.modules.set('repeater.get_saved_ap_list', () => ({res: ['Marina']}));
    router.modules.set('repeater.get_config', () => config);
    router.modules.set('repeater.set_config', (params) => {
      config = {...(params as Record<string, unknown>)};
      return {};
    });
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByText(/^Internet source/));
    const auto = await screen.findByLabelText('Join saved networks automatically when one is in range');
    expect((auto as HTMLInputElement).checked).toBe(true);
    expect((screen.getByLabelText('Band') as HTMLSelectElement).value).toBe('');
    const save = screen.getByRole('button', {name: 'Save policy'}) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    await user.click(auto);
    await user.selectOptions(screen.getByLabelText('Band'), '5 GHz only');
    await user.click(save);
    await screen.findByText('Updated.');
    expect(router.callsOf('repeater.set_config').map((c) => c.params)).toEqual([{auto: false, lock_band: '5g'}]);
    expect(save.disabled).toBe(true);
    expect(readRouterBackup(ROUTER.id as string)?.uplinkPolicy).toEqual({auto: false, lockBand: '5g'});

    // A router that keeps its band lock when asked for either band: said so, and the form shows what it kept.
    router.modules.set('repeater.set_config', (params) => {
      config = {...config, ...(params as Record<string, unknown>)};
      return {};
    });
    await user.selectOptions(screen.getByLabelText('Band'), 'Either band');
    await user.click(save);
    await screen.findByText('The router did not keep that change — it still reports the setting shown here.');
    expect((screen.getByLabelText('Band') as HTMLSelectElement).value).toBe('5g');
  });

  it('restarts the modem after the warning', async () => {
    router.modules.set('modem.reboot_modem', () => ({}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByRole('button', {name: 'Restart modem'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      '⚠️ Restarting the modem drops cellular for ~30 seconds (Wi-Fi and LAN stay up).',
    );
    await user.click(screen.getByRole('button', {name: 'Yes, restart modem'}));
    await screen.findByText('Modem restarting — cellular drops for ~30 seconds.');
    expect(router.callsOf('modem.reboot_modem')[0]?.params).toEqual({bus: '1-1.2'});
  });

  it('adds a fixed address, and never reads a refused one as added', async () => {
    const binds: {mac: string; ip: string}[] = [];
    router.modules.set('lan.get_config_list', () => ({
      config_list: [{name: 'lan', ip: HOST, netmask: '255.255.255.0'}],
    }));
    router.modules.set('lan.get_static_bind_list', () => ({static_bind_list: binds}));
    router.modules.set('lan.add_static_bind', (params) => {
      const {mac, ip} = params as {mac: string; ip: string};
      if (!ip.startsWith('192.168.8.')) throw new Error('IP address out of range');
      binds.push({mac, ip});
      return {};
    });
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByText(/^Network/));
    await screen.findByText('Network settings loaded from the router.');
    await user.type(screen.getByLabelText('Device hardware address'), 'AA:BB:CC:00:11:22');
    await user.type(screen.getByLabelText('Device IP address'), '10.0.0.9');
    await user.click(screen.getByRole('button', {name: 'Add fixed address'}));
    await screen.findByText('IP address out of range');
    await user.clear(screen.getByLabelText('Device IP address'));
    await user.type(screen.getByLabelText('Device IP address'), '192.168.8.9');
    await user.click(screen.getByRole('button', {name: 'Add fixed address'}));
    await screen.findByText('Fixed address added.');
    expect(binds).toEqual([{mac: 'aa:bb:cc:00:11:22', ip: '192.168.8.9'}]);
    expect(screen.getByText('aa:bb:cc:00:11:22 — 192.168.8.9')).toBeTruthy();
  });
});
