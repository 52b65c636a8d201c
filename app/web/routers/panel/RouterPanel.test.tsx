// The router panel as a member uses it: a refused saved password, a ping, a reboot queued while
// away, and connecting a router to the cloud outside the desktop app with its key masked.

import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell, removeFakeShell} from '../../testing/fake_shell';
import {FakeGlinet} from '../../testing/routers/fake_glinet';
import {memoryVessel, type TestVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from '../../testing/routers/shadows';
import {forgetHubLitePort} from '../agent/agent_port';
import {forgetGlinetSession} from '../drivers/glinet_rpc';
import {credentialsKey} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import {RouterPanel} from './RouterPanel';
import {PANEL_TEXTS} from './texts';

const VID = 'v_boat00001';
const HOST = '192.168.8.1';
const ROUTER: VesselDevice = {
  id: 'ovi_net_9483c4123456',
  type: 'network_device',
  name: 'Router',
  netVendor: 'glinet',
  netHost: HOST,
  netModel: 'GL-X3000',
};

let cloud: FakeCloud;
let vessel: TestVessel;
let restore: () => void;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  forgetGlinetSession();
  forgetHubLitePort();
  vessel = memoryVessel(VID, [ROUTER]);
  restore = useFakeCloudForRouters(cloud, vessel);
});
afterEach(() => restore());

const status = () => screen.getByRole('status').textContent;

describe('on the vessel’s network', () => {
  let shell: ReturnType<typeof installFakeShell>;
  let router: FakeGlinet;
  beforeEach(() => {
    shell = installFakeShell();
    router = new FakeGlinet({shadow: ADMIN_SHADOW});
    shell.lan.add(HOST, router.device);
  });

  it('opens the password prompt when the saved password is refused, and the action works after it', async () => {
    localStore.setJson(credentialsKey(ROUTER.id), {username: '', password: 'changed-since'});
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange />);
    await user.click(screen.getByRole('button', {name: PANEL_TEXTS.refresh}));
    expect(await screen.findByText(PANEL_TEXTS.promptLead)).toBeTruthy();
    expect(status()).toBe(
      'Router sign-in failed — check the admin password (4.x signs in as root with the web-UI password).',
    );
    await user.type(screen.getByLabelText('Admin password'), ADMIN_PASSWORD);
    await user.click(screen.getByRole('button', {name: PANEL_TEXTS.verifyAndSave}));
    await screen.findByText(PANEL_TEXTS.verifiedSaved);
    expect(screen.queryByText(PANEL_TEXTS.promptLead)).toBeNull();
    expect(localStore.json(credentialsKey(ROUTER.id))).toEqual({username: 'root', password: ADMIN_PASSWORD});
    await user.click(screen.getByRole('button', {name: PANEL_TEXTS.refresh}));
    await screen.findByText(PANEL_TEXTS.statusUpdated);
    expect(screen.getByText('SIM ok · Sea Mobile · RSRP -92 dBm · Internet: lte')).toBeTruthy();
  });

  it("reads the router's ping", async () => {
    localStore.setJson(credentialsKey(ROUTER.id), {username: 'root', password: ADMIN_PASSWORD});
    router.modules.set('diag.ping', () => ({
      ping_result:
        '3 packets transmitted, 3 packets received, 0% packet loss\nround-trip min/avg/max = 19.8/20.4/21.0 ms',
    }));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange />);
    await user.click(screen.getByRole('button', {name: 'Ping'}));
    await screen.findByText("The router reached 1.1.1.1 in 20 ms — the router's internet connection is working.");
    expect(router.callsOf('diag.ping').map((c) => c.params)).toEqual([{addr: '1.1.1.1'}]);
  });

  it('queues a reboot for the router’s next check-in when it cannot be reached', async () => {
    shell.lan.remove(HOST);
    const enrolled = {...ROUTER, netAgentEnrolled: true};
    const user = userEvent.setup();
    render(<RouterPanel device={enrolled} canChange />);
    const section = within(screen.getByText('Remote actions').closest('details') as HTMLElement);
    await user.click(section.getByRole('button', {name: 'Reboot router'}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      'Takes the whole vessel network down for a minute or two. It runs as soon as the router can be reached.',
    );
    await user.click(screen.getByRole('button', {name: 'Yes, send'}));
    await screen.findByText(
      'Queued — reboot router will run when the router next checks in (usually within a few minutes).',
    );
    expect(routersArea(cloud).queued).toEqual([{vid: VID, deviceId: ROUTER.id, cmd: 'reboot'}]);
  });

  it('keeps the buttons that change the router off without the right to change it', () => {
    render(<RouterPanel device={ROUTER} canChange={false} />);
    expect(screen.getByText(PANEL_TEXTS.noPermission)).toBeTruthy();
    expect((screen.getByRole('button', {name: PANEL_TEXTS.updatePassword}) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('outside the desktop app', () => {
  beforeEach(() => removeFakeShell());

  it('issues a key and shows the manual steps with the key masked until asked', async () => {
    const sw = {...ROUTER, netVendor: 'saltwhistler', netModel: 'GL-X750'};
    vessel.list = [sw];
    const user = userEvent.setup();
    render(<RouterPanel device={sw} canChange />);
    await user.click(screen.getByRole('button', {name: 'Connect to cloud'}));
    await screen.findByText('Key issued. Putting it on the router needs the desktop app — the manual steps are below.');
    const token = routersArea(cloud).minted[0]?.token ?? '';
    expect(token).not.toBe('');
    await user.click(screen.getByRole('button', {name: 'Set it up manually instead'}));
    const config = screen.getByLabelText('Agent configuration');
    expect(config.textContent).toContain('DEVICE_TOKEN="••••••••"');
    expect(config.textContent).not.toContain(token);
    expect(screen.getByText(/ssh root@192\.168\.8\.1 'chmod 600/)).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Show the key'}));
    expect(screen.getByLabelText('Agent configuration').textContent).toContain(`DEVICE_TOKEN="${token}"`);
    expect(vessel.list[0]?.netAgentEnrolled).toBe(true);
  });
});
