// The Saltwhistler OS sections of the router panel: the flash card's checks-only run, a USB
// GPS receiver set up on a router that runs Saltwhistler OS (its password asked for beside the
// section's buttons, its ports listed after every run), and a router whose SSH host key changed.

import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeManifestHost, manifestFor} from '../../testing/routers/fake_manifest_host';
import {FakeRouterSsh} from '../../testing/routers/fake_router_ssh';
import {memoryVessel, type TestVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import type {VirtualLan} from '../../testing/virtual_lan';
import {forgetHubLitePort} from '../agent/agent_port';
import {credentialsKey} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import {RouterPanel} from './RouterPanel';
import {HOST_KEY_TEXTS} from './texts';

const HOST = '192.168.8.1';
const ID = 'ovi_net_9483c4123456';

let cloud: FakeCloud;
let vessel: TestVessel;
let ssh: FakeRouterSsh;
let lan: VirtualLan;
let restore: () => void;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  forgetHubLitePort();
  vessel = memoryVessel('v_boat00001');
  restore = useFakeCloudForRouters(cloud, vessel);
  const shell = installFakeShell();
  ssh = new FakeRouterSsh();
  shell.lan.addSsh(HOST, ssh.device);
  lan = shell.lan;
  const releases = new FakeManifestHost();
  releases.publish('glinet_gl-x750.json', manifestFor('glinet,gl-x750'));
  shell.answerHttp(releases.respond);
  localStore.setJson(credentialsKey(ID), {username: 'root', password: ssh.password});
});
afterEach(() => restore());

const section = async (user: ReturnType<typeof userEvent.setup>, title: string) => {
  await user.click(screen.getByText(title));
  return within(screen.getByText(title).closest('details') as HTMLElement);
};

describe('a router whose host key changed', () => {
  it('shows both keys and trusts the one shown only once the member confirms it', async () => {
    ssh.swOs = true;
    ssh.agentInstalled = true;
    ssh.conf = 'DEVICE_TOKEN="dtok-1"\n';
    lan.recordHostKey(HOST, 'ssh-ed25519 SHA256:before-the-reset');
    const router: VesselDevice = {id: ID, type: 'network_device', netVendor: 'saltwhistler', netHost: HOST};
    vessel.list = [router];
    const user = userEvent.setup();
    render(<RouterPanel device={router} canChange />);
    const gps = await section(user, 'Position (GPS)');
    await user.click(gps.getByRole('button', {name: 'List serial devices'}));
    expect(await screen.findByText(/does not match the key recorded for 192\.168\.8\.1 port 22/)).toBeTruthy();

    await user.click(screen.getByRole('button', {name: HOST_KEY_TEXTS.forget}));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('ssh-ed25519 SHA256:router');
    expect(dialog.textContent).toContain('ssh-ed25519 SHA256:before-the-reset');
    await user.click(within(dialog).getByRole('button', {name: 'Cancel'}));
    await user.click(gps.getByRole('button', {name: 'List serial devices'}));
    expect(await screen.findByText(/does not match the key recorded/)).toBeTruthy();

    await user.click(screen.getByRole('button', {name: HOST_KEY_TEXTS.forget}));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      'this computer then trusts ssh-ed25519 SHA256:router for 192.168.8.1 port 22',
    );
    await user.click(screen.getByRole('button', {name: HOST_KEY_TEXTS.yes}));
    await screen.findByText(
      'The key ssh-ed25519 SHA256:router is now trusted for 192.168.8.1 port 22 — a connection there presenting any other key is refused.',
    );
    // The key the member confirmed, at the address and port the refusal named.
    expect(lan.recordedHostKey(HOST)).toBe('ssh-ed25519 SHA256:router');
    await user.click(gps.getByRole('button', {name: 'List serial devices'}));
    await screen.findByText(/^Found \d+ serial devices?\.$/);
    expect(screen.queryByRole('button', {name: HOST_KEY_TEXTS.forget})).toBeNull();

    // A device that shows yet another key there is refused as before.
    lan.showHostKey(HOST, 'ssh-ed25519 SHA256:an-impostor');
    await user.click(gps.getByRole('button', {name: 'List serial devices'}));
    expect(await screen.findByText(/SHA256:an-impostor\) does not match the key recorded/)).toBeTruthy();
    expect(lan.recordedHostKey(HOST)).toBe('ssh-ed25519 SHA256:router');
  });
});

describe('Saltwhistler OS in the router panel', () => {
  it('runs every check on a GL.iNet without flashing it', async () => {
    const router: VesselDevice = {id: ID, type: 'network_device', netVendor: 'glinet', netHost: HOST};
    vessel.list = [router];
    const user = userEvent.setup();
    render(<RouterPanel device={router} canChange />);
    const card = await section(user, 'Saltwhistler OS');
    await user.click(card.getByRole('button', {name: 'Check for Saltwhistler OS'}));
    expect(await card.findByText('Saltwhistler OS 1.4.0 is available for this router.')).toBeTruthy();
    await user.click(card.getByRole('button', {name: 'Install Saltwhistler OS 1.4.0…'}));
    await user.click(card.getByRole('button', {name: 'Run the checks only'}));
    expect(await card.findByText(/^Every check passed — nothing was flashed\./)).toBeTruthy();
    expect(ssh.flashes.map((f) => f.dryRun)).toEqual([true]);
  });

  it('sets up a USB GPS receiver and makes the router the position source', async () => {
    ssh.swOs = true;
    ssh.agentInstalled = true;
    ssh.conf = 'DEVICE_TOKEN="dtok-1"\nAT_PORT=/dev/ttyUSB2\n';
    ssh.serialPorts = ['/dev/ttyACM0', '/dev/ttyUSB2'];
    const router: VesselDevice = {id: ID, type: 'network_device', netVendor: 'saltwhistler', netHost: HOST};
    vessel.list = [router];
    const user = userEvent.setup();
    render(<RouterPanel device={router} canChange />);
    const gps = await section(user, 'Position (GPS)');
    await user.click(gps.getByRole('button', {name: 'Install drivers'}));
    await screen.findByText('Found 1 serial device.');
    expect(vessel.list[0]?.netUsbGpsInstalledAt).toEqual(expect.any(Number));
    await user.selectOptions(gps.getByLabelText('Receiver'), '/dev/ttyACM0');
    await user.click(gps.getByLabelText("Use this router as the vessel's position source"));
    await user.click(gps.getByRole('button', {name: 'Save'}));
    await screen.findByText('GPS receiver setting applied — the agent restarts and uses it on its next fix.');
    expect(ssh.conf).toContain('GPS_DEVICE=/dev/ttyACM0');
    expect(vessel.list[0]).toMatchObject({netProvidesGps: true, netGpsKind: 'nmea', netGpsDevice: '/dev/ttyACM0'});
  });

  const swOsRouter = (): VesselDevice => {
    ssh.swOs = true;
    ssh.agentInstalled = true;
    ssh.conf = 'DEVICE_TOKEN="dtok-1"\nAT_PORT=/dev/ttyUSB2\n';
    ssh.serialPorts = ['/dev/ttyACM0', '/dev/ttyUSB2'];
    const router: VesselDevice = {id: ID, type: 'network_device', netVendor: 'saltwhistler', netHost: HOST};
    vessel.list = [router];
    return router;
  };

  it.each([
    ['Install drivers', 'Found 1 serial device.'],
    ['List serial devices', 'Found 1 serial device.'],
  ])('asks beside the section for the password “%s” needs, and then does it', async (button, done) => {
    localStore.remove(credentialsKey(ID));
    const router = swOsRouter();
    const user = userEvent.setup();
    render(<RouterPanel device={router} canChange />);
    const gps = await section(user, 'Position (GPS)');
    await user.click(gps.getByRole('button', {name: button}));
    expect(await screen.findByText('The router password is needed.')).toBeTruthy();
    const field = gps.getByLabelText('The router’s admin password:');
    await user.type(field, ssh.password);
    await user.click(gps.getByRole('button', {name: 'Verify & save'}));
    expect(await screen.findByText(done)).toBeTruthy();
    expect(localStore.json(credentialsKey(ID))).toMatchObject({password: ssh.password});
    expect(gps.queryByLabelText('The router’s admin password:')).toBeNull();
  });

  it('lists the router’s ports after a driver run that failed, as after one that worked', async () => {
    const router = swOsRouter();
    ssh.usbGpsOutput = () => '[usb-gps] ERROR: no USB receiver answered\n';
    const user = userEvent.setup();
    render(<RouterPanel device={router} canChange />);
    const gps = await section(user, 'Position (GPS)');
    await user.click(gps.getByRole('button', {name: 'Install drivers'}));
    expect(await screen.findByText('Found 1 serial device.')).toBeTruthy();
    expect(
      within(gps.getByLabelText('Receiver'))
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Automatic', '/dev/ttyACM0']);
  });
});
