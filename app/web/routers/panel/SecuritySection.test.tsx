// The security section on a GL.iNet reached over SSH: applying the lockdown with the vessel's own
// devices approved, and the drift banner when the firewall was changed some other way.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeGlinet} from '../../testing/routers/fake_glinet';
import {FakeRouterSsh} from '../../testing/routers/fake_router_ssh';
import {memoryVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from '../../testing/routers/shadows';
import {forgetHubLitePort} from '../agent/agent_port';
import {forgetGlinetSession} from '../drivers/glinet_rpc';
import {lockdownIntentKey} from '../lockdown/lockdown';
import {SECURITY_TEXTS} from '../lockdown/texts';
import {credentialsKey} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import {RouterPanel} from './RouterPanel';

const HOST = '192.168.8.1';
const ROUTER: VesselDevice = {
  id: 'ovi_net_9483c4123456',
  type: 'network_device',
  name: 'Router',
  netVendor: 'glinet',
  netHost: HOST,
};
const SENSOR: VesselDevice = {id: 'sh_bilge', type: 'shelly', name: 'Bilge sensor', localIp: '192.168.8.50'};

let cloud: FakeCloud;
let ssh: FakeRouterSsh;
let restore: () => void;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  forgetGlinetSession();
  forgetHubLitePort();
  restore = useFakeCloudForRouters(cloud, memoryVessel('v_boat00001', [ROUTER, SENSOR]));
  const shell = installFakeShell();
  shell.lan.selfAddresses = ['192.168.8.23'];
  const router = new FakeGlinet({shadow: ADMIN_SHADOW});
  router.modules.set('clients.get_list', () => ({
    clients: [
      {mac: 'aa:00:00:00:00:50', ip: '192.168.8.50', type: 0, online: true},
      {mac: 'aa:00:00:00:00:23', ip: '192.168.8.23', type: 1, online: true},
    ],
  }));
  router.modules.set('netmode.get_mode', () => ({mode: 'router'}));
  shell.lan.add(HOST, router.device);
  ssh = new FakeRouterSsh();
  ssh.password = ADMIN_PASSWORD;
  shell.lan.addSsh(HOST, ssh.device);
  localStore.setJson(credentialsKey(ROUTER.id), {username: 'root', password: ADMIN_PASSWORD});
});
afterEach(() => restore());

const openSecurity = async (user: ReturnType<typeof userEvent.setup>) => {
  await user.click(screen.getByText(/^Security/));
  return within(screen.getByText(/^Security/).closest('details') as HTMLElement);
};

describe('the security section', () => {
  it('applies a lockdown that approves the vessel’s devices and this computer, confirmed by the router', async () => {
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange />);
    const security = await openSecurity(user);
    await waitFor(() => expect(screen.getByText('Security — off')).toBeTruthy());
    await user.selectOptions(security.getByLabelText('Approved devices'), 'both');
    expect(security.getByText('Bilge sensor — aa:00:00:00:00:50')).toBeTruthy();
    expect(security.getByText('This device — aa:00:00:00:00:23')).toBeTruthy();
    await user.click(security.getByRole('button', {name: 'Apply security settings'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(SECURITY_TEXTS.takesTenSeconds);
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', {name: 'Apply'}));
    await screen.findByText(SECURITY_TEXTS.applied);
    expect(ssh.firewall.listing()).toContain("src_mac='aa:00:00:00:00:50'");
    expect(localStore.json(lockdownIntentKey(ROUTER.id))).toEqual({deviceAcl: 'both', egressFilter: false});
  });

  it('shows the drift banner when the firewall no longer holds what the app applied', async () => {
    localStore.setJson(lockdownIntentKey(ROUTER.id), {deviceAcl: 'both', egressFilter: false});
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange />);
    await openSecurity(user);
    expect(await screen.findByText(SECURITY_TEXTS.drift)).toBeTruthy();
    expect((screen.getByLabelText('Approved devices') as HTMLSelectElement).value).toBe('off');
  });
});
