// The Connectivity page's cards: a hub heard through the cloud 6 minutes ago with and without a
// hub on this network, and one that stopped answering here, the outage history's uptime with a short outage muted, a hub-managed
// router's check with its diagnostics and its chips, and a GL.iNet read straight over the virtual LAN.

import {act, render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {connectivity} from '../../testing/fake_cloud/routes/connectivity';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {fetchHubHeardAt} from '../../testing/hub_client_door';
import {FakeGlinet} from '../../testing/routers/fake_glinet';
import {memoryVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from '../../testing/routers/shadows';
import {formatTime} from '../../vessel/time';
import {provideHubDoor} from '../hub_door';
import type {VesselDevice} from '../vessel_access';
import {HubConnectivityCard} from './HubConnectivityCard';
import {resetHubLanAnswer, setHubLanAnswer} from './hub_lan';
import {OutageHistory} from './OutageHistory';
import {RouterCard} from './RouterCard';

const VID = 'v_boat00001';
const MIN = 60000;
let cloud: FakeCloud;
let undo: (() => void)[];

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', owner: 'ann', allowedUsers: ['ann']});
  undo = [useFakeCloudForRouters(cloud, memoryVessel(VID))];
});
afterEach(() => {
  for (const step of undo.reverse()) step();
});

const HUB: VesselDevice = {id: 'hub_fake0001', hubRole: true, name: 'Nav hub'};

describe('the hub card', () => {
  const SILENT_SINCE = Date.now() - 25000;
  it.each([
    ['with no hub on this network: a late check-in', false, false, '⏳ Late check-in — not heard for 6 min'],
    ['with the hub answering here: online', true, false, '✅ Online'],
    // The standing request's silence is newer than the probe's answer, and said first.
    [
      'with the hub silent here since it last answered',
      true,
      true,
      `⚠️ Not answering on this network since ${formatTime(SILENT_SINCE)}`,
    ],
  ])('heard 6 minutes ago, %s', async (_name, local, silent, headline) => {
    connectivity(cloud).heardAt.set(VID, Date.now() - 6 * MIN - 5000);
    if (silent) setHubLanAnswer({vid: VID, heardAt: SILENT_SINCE, answering: false, silentSince: SILENT_SINCE});
    undo.push(
      // The card still shown hears of it.
      () => act(() => resetHubLanAnswer()),
      provideHubDoor({
        hubHeardAt: (vid) => fetchHubHeardAt(vid),
        probeHub: async () =>
          local
            ? {reachable: true, status: {version: '2.1.0', platform: 'linux', uptimeSecs: 7200}}
            : {reachable: false},
      }),
    );
    render(<HubConnectivityCard device={HUB} />);
    await screen.findByText(headline);
    expect(screen.getByText('Heartbeat reached the cloud 6 min ago')).toBeTruthy();
    if (local) await screen.findByText('v2.1.0 · linux · up 2 h');
    expect(screen.getByText(headline).className).toBe(
      silent || !local ? 'headline headline-warn' : 'headline headline-ok',
    );
  });
});

describe('the outage history', () => {
  it('shows the uptime with one decimal and mutes an outage shorter than the threshold', async () => {
    connectivity(cloud).logs.set(`${VID}|24h`, {
      uptime: {ovi_net_a: {uptime: 0.9876}},
      edges: [
        {device: 'ovi_net_a', state: 'down', atMs: Date.now() - 2 * 60 * MIN, heldMs: 3 * MIN},
        {device: 'ovi_net_a', state: 'unreadable', atMs: Date.now() - 60 * MIN, heldMs: 40 * MIN, ongoing: true},
      ],
      priorEdges: [],
    });
    const user = userEvent.setup();
    render(<OutageHistory deviceId="ovi_net_a" />);
    await screen.findByText('98.8% up');
    await user.click(screen.getByRole('button', {name: 'Show outages (2)'}));
    const items = screen.getAllByRole('listitem');
    expect(items.map((item) => [item.textContent?.split(' ')[1], item.className])).toEqual([
      ['Can', ''],
      ['Uplink', 'muted'],
    ]);
    expect(items[0]?.textContent).toContain('40 min so far');
  });
});

describe('a router card', () => {
  it('checks a hub-managed router through the hub and lists its diagnostics', async () => {
    undo.push(
      provideHubDoor({
        refreshHubRouter: async () => ({
          state: {okAtMs: Date.now(), wan: {wan: 'lte', up: true}, modem: {sim: 'ok', carrier: 'Sea', rsrp: -111}},
        }),
      }),
    );
    const user = userEvent.setup();
    render(
      <RouterCard
        device={{
          id: 'ovi_net_cp',
          type: 'network_device',
          netVendor: 'cradlepoint',
          netManagedBy: 'hub',
          name: 'Cradle',
        }}
      />,
    );
    await user.click(screen.getByRole('button', {name: '🔄 Check now'}));
    await screen.findByText('Read by the hub just now');
    expect(screen.getByText(/Weak cellular signal \(RSRP -111 dBm — very weak\)/).textContent).toMatch(/^⚠️ /);
    expect(screen.getByText('Uplink: cellular')).toBeTruthy();
  });

  it.each([
    ['a router whose own agent reports', {netVendor: 'glinet'}, true],
    ['a router the hub drives with a cloud key', {netVendor: 'peplink', netManagedBy: 'hub'}, false],
  ])('marks only %s as running the agent', (_name, fields, lite) => {
    render(
      <RouterCard
        device={{id: 'ovi_net_r1', type: 'network_device', name: 'Mast', netAgentEnrolled: true, ...fields}}
      />,
    );
    const heading = screen.getByRole('heading', {name: /Mast/});
    expect(heading.textContent?.includes('HUB-LITE')).toBe(lite);
  });

  it('says what the hub could not read', async () => {
    undo.push(provideHubDoor({refreshHubRouter: async () => ({state: {error: 'sign-in refused'}})}));
    const user = userEvent.setup();
    render(
      <RouterCard device={{id: 'ovi_net_cp', type: 'network_device', netVendor: 'cradlepoint', netManagedBy: 'hub'}} />,
    );
    await user.click(screen.getByRole('button', {name: '🔄 Check now'}));
    await screen.findByText('The hub could not read the router: sign-in refused');
  });

  it('reads a GL.iNet on the LAN when first shown, and a refused password reads as such', async () => {
    const shell = installFakeShell();
    shell.lan.add('192.168.8.1', new FakeGlinet({shadow: ADMIN_SHADOW}).device);
    localStorage.setItem('net_cred_ovi_net_gl', JSON.stringify({username: 'root', password: ADMIN_PASSWORD}));
    const device: VesselDevice = {
      id: 'ovi_net_gl',
      type: 'network_device',
      netVendor: 'glinet',
      netHost: '192.168.8.1',
      name: 'Spitz',
    };
    const {unmount} = render(<RouterCard device={device} />);
    const card = await screen.findByRole('article', {name: 'Spitz'});
    await within(card).findByText('Read from the router just now');
    expect(within(card).getByText('Signal: fair (-92 dBm)')).toBeTruthy();
    expect(within(card).getByText(/^✅ Cellular: Sea Mobile/)).toBeTruthy();
    unmount();
    localStorage.setItem('net_cred_ovi_net_gl', JSON.stringify({username: 'root', password: 'changed-on-router'}));
    render(<RouterCard device={device} />);
    await screen.findByText(/^⛔ Router password refused/);
  });
});
