// The hub screens against a hub on the virtual LAN, the fake shell's service commands and the fake
// cloud: the set-up steps, signing, recent activity, unpairing from a deleted vessel, the address
// fields, the Add a Hub dialog's choices, and the hub card's key rotation and settings.

import {act, render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import type {HubServiceStatus} from '../platform/native_commands';
import {hubArea} from '../testing/fake_cloud/routes/hub';
import {FakeCloud} from '../testing/fake_cloud/server';
import {FakeHub} from '../testing/fake_hub';
import {installFakeShell} from '../testing/fake_shell';
import {setPageVisibility} from '../testing/page_visibility';
import {getDevices} from '../vessel/vehicle_manager';
import {AddHubDialog} from './AddHubDialog';
import {CARD_POLL_MS, HubCard} from './HubCard';
import {HubServicePage, SERVICE_POLL_MS} from './HubServicePage';

const VID = 'v_boat00001';
let cloud: FakeCloud;
let shell: ReturnType<typeof installFakeShell>;
let hub: FakeHub;
let service: HubServiceStatus;
let opts: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
  localStorage.setItem('lt_my_role', 'coowner');
  localStorage.setItem('lt_is_owner', '1');
  localStorage.setItem(`lt_hub_key_${VID}`, 'k-ann');
  shell = installFakeShell();
  shell.lan.selfAddresses = [];
  service = {
    supported: true,
    installed: true,
    running: true,
    auto_start: true,
    auto_start_note: '',
    auto_start_off_blocked: '',
    start_blocked: '',
    detail: '',
  };
  shell.answer('hub_service_status', () => service);
  hub = new FakeHub({vid: VID, token: 'dtok', name: 'Nav hub'});
  hub.keys.set('k-ann', 'owner');
  shell.lan.add('127.0.0.1:8722', hub.device);
  opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
});

const page = () => render(<HubServicePage vesselName="Tern" accountVesselIds={[VID]} onBack={() => {}} cloud={opts} />);

describe('the Hub Service page', () => {
  it('with the service installed and stopped, step 2 is locked with its sentence', async () => {
    Object.assign(service, {running: false});
    shell.lan.remove('127.0.0.1:8722');
    page();
    expect(await screen.findByText('🔒 Step 2 — Sign this hub to Tern')).toBeTruthy();
    expect(screen.getByText('✅ Step 1 — Install the background service')).toBeTruthy();
    expect(
      screen.getByText(
        'Start the hub first — a hub is signed to its vessel from the machine it runs on, through the hub itself.',
      ),
    ).toBeTruthy();
    expect(screen.getByText('Looked at 127.0.0.1 — No hub is answering on this computer.')).toBeTruthy();
  });

  it('signs a running, unclaimed hub and keeps its record', async () => {
    Object.assign(hub, {vid: '', token: ''});
    page();
    await userEvent.click(await screen.findByRole('button', {name: 'Sign this hub to the vessel'}));
    expect(await screen.findByText('✓ Hub signed — it now appears under Systems → Connectivity.')).toBeTruthy();
    expect(hub.vid).toBe(VID);
    expect(getDevices().map((d) => d.name)).toEqual(['Hub — this computer']);
  });

  it('shows the signed hub and its newest 200 log lines, newest first', async () => {
    hub.logLines = Array.from({length: 500}, (_, n) => `line ${n + 1}`);
    page();
    expect(await screen.findByText('Nav hub is signed to this vehicle and running here (hub_fake0001)')).toBeTruthy();
    expect(getDevices().map((d) => d.id)).toEqual(['hub_fake0001']);
    await userEvent.click(screen.getByRole('tab', {name: 'Configuration'}));
    await userEvent.click(screen.getByRole('button', {name: 'Show recent activity'}));
    const items = await screen.findAllByRole('listitem');
    expect(items).toHaveLength(200);
    expect(items[0]?.textContent).toBe('line 500');
    expect(items[199]?.textContent).toBe('line 301');
    expect(screen.getByText(`Newest first · on the hub at ${hub.logPath}`)).toBeTruthy();
  });

  it('a registered hub refusing the key shows the “said so itself” text and unpairs with the second stale key', async () => {
    hub.keys.clear();
    hub.keys.set('k2', 'owner');
    localStorage.setItem('lt_hub_key_v_gone1', 'k1');
    localStorage.setItem('lt_hub_key_v_gone2', 'k2');
    page();
    expect(await screen.findByText(/it said so itself/)).toBeTruthy();
    expect(
      screen.getByText(
        'Asked 127.0.0.1 — The hub does not recognise this account’s key yet. If it has just been set up, give it a few minutes to sync with the cloud.',
      ),
    ).toBeTruthy();
    await userEvent.click(screen.getByRole('button', {name: 'Unpair this hub from the deleted vessel'}));
    expect(
      await screen.findByText('✓ The hub has forgotten v_gone2 and can be signed to a vessel again.'),
    ).toBeTruthy();
    expect(localStorage.getItem('lt_hub_key_v_gone1')).toBe('k1');
    expect(localStorage.getItem('lt_hub_key_v_gone2')).toBeNull();
  });

  it('a port of “abc” becomes 8722', async () => {
    page();
    await userEvent.click(await screen.findByRole('tab', {name: 'Configuration'}));
    await userEvent.type(screen.getByLabelText('Hub address'), '192.168.8.44');
    await userEvent.type(screen.getByLabelText('Hub port'), 'abc');
    await userEvent.click(screen.getByRole('button', {name: 'Use this address'}));
    expect(await screen.findByText('✓ Looking for a hub at the new address…')).toBeTruthy();
    expect(localStorage.getItem('lt_hub_host')).toBe('192.168.8.44');
    expect(localStorage.getItem('lt_hub_port')).toBe('8722');
  });

  it('without add_device, signing is off and says who may', async () => {
    localStorage.setItem('lt_my_role', 'control');
    localStorage.removeItem('lt_is_owner');
    Object.assign(hub, {vid: '', token: ''});
    page();
    const sign = await screen.findByRole('button', {name: 'Sign this hub to the vessel'});
    expect((sign as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Signing or removing a hub needs the vessel’s owner or a co-owner.')).toBeTruthy();
  });
});

describe('the Add a Hub dialog', () => {
  it('lists an adoptable hub before a damaged one, and only the adoptable one can be chosen and signed', async () => {
    hub.configDamaged = true;
    shell.lan.selfAddresses = ['192.168.8.20'];
    const fresh = new FakeHub({hubId: 'hub_new'});
    shell.lan.add('192.168.8.44:8722', fresh.device);
    render(<AddHubDialog onClose={() => {}} cloud={opts} />);
    const choices = await screen.findAllByRole('listitem', {}, {timeout: 10000});
    expect(choices.map((c) => c.textContent)).toEqual([
      expect.stringContaining('192.168.8.44Ready to add · hub 1.4.2'),
      expect.stringContaining('This computerNeeds repair · hub 1.4.2'),
    ]);
    expect((screen.getByRole('button', {name: 'This computer'}) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.click(screen.getByRole('button', {name: '192.168.8.44'}));
    expect((screen.getByLabelText('What should this hub be called?') as HTMLInputElement).value).toBe(
      'Hub — 192.168.8.44',
    );
    await userEvent.click(screen.getByRole('button', {name: 'Add this hub'}));
    expect(await screen.findByText('Hub — 192.168.8.44 is set up and signed to this vehicle.')).toBeTruthy();
    expect(fresh.vid).toBe(VID);
    expect(localStorage.getItem('lt_hub_host')).toBe('192.168.8.44');
  });

  it('a typed address where nothing answers says so', async () => {
    hub.token = 'x';
    render(<AddHubDialog onClose={() => {}} cloud={opts} />);
    await userEvent.click(await screen.findByRole('button', {name: 'Enter an address'}));
    await userEvent.type(screen.getByLabelText('Hub address on your network'), '192.168.8.99');
    await userEvent.click(screen.getByRole('button', {name: 'Find this hub'}));
    expect(
      await screen.findByText(
        'Nothing answered as a hub at 192.168.8.99. Check the address, and that the hub service is running there.',
      ),
    ).toBeTruthy();
  });
});

describe('the hub card', () => {
  const card = () => render(<HubCard device={{id: 'hub_fake0001', name: 'Nav hub', hubRole: true}} cloud={opts} />);

  it('shows the answering hub and rotates this member’s key after asking', async () => {
    card();
    expect(await screen.findByText('🟢 Answering · v1.4.2 on windows · reports every 60s')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', {name: 'Rotate my hub key'}));
    expect(
      screen.getByText('Your current key stops working on the hub. Other members’ keys are not affected.'),
    ).toBeTruthy();
    await userEvent.click(screen.getByRole('button', {name: 'Rotate key'}));
    expect(
      await screen.findByText('✓ New hub key issued. The old key stops working on the hub within a few minutes.'),
    ).toBeTruthy();
    expect(localStorage.getItem(`lt_hub_key_${VID}`)).toBe(`hk_ann_${VID}_r1`);
    expect(hubArea(cloud).rotations).toBe(1);
  });

  it('saves the heartbeat on the hub', async () => {
    card();
    await screen.findByText(/Answering/);
    await userEvent.selectOptions(screen.getByLabelText('Heartbeat interval'), '300');
    expect(await screen.findByText('✓ Heartbeat interval saved.')).toBeTruthy();
    expect(hub.heartbeatSecs).toBe(300);
  });

  it('a hub too old to update itself says where to update it', async () => {
    hub.capabilities = [];
    card();
    await screen.findByText(/Answering/);
    shell.lan.add('127.0.0.1:8722', (request) =>
      request.path === '/api/hub/update'
        ? {status: 404, body: '{"error":"no such hub endpoint"}'}
        : hub.device(request),
    );
    await userEvent.click(screen.getByRole('button', {name: 'Install the newest version'}));
    await userEvent.click(screen.getByRole('button', {name: 'Install and restart'}));
    expect(
      await screen.findByText(
        '✗ This hub is running a version too old to update itself remotely — update it from the app on its own computer (Hub Service).',
      ),
    ).toBeTruthy();
  });

  it('without change_hub_settings the controls are off', async () => {
    localStorage.setItem('lt_my_role', 'monitor');
    localStorage.removeItem('lt_is_owner');
    card();
    expect(
      await screen.findByText('Changing hub or router settings is limited to the owner and co-owners.'),
    ).toBeTruthy();
    expect((screen.getByLabelText('Hub name (how it appears in Connectivity)') as HTMLInputElement).disabled).toBe(
      true,
    );
  });
});

describe('a hidden page', () => {
  const statusReads = () => hub.requests.filter((request) => request.path === '/api/hub/status').length;

  it.each([
    ['the Hub Service page', page, SERVICE_POLL_MS],
    ['the hub card', () => render(<HubCard device={{id: 'hub_fake0001', hubRole: true}} cloud={opts} />), CARD_POLL_MS],
  ])('%s asks the hub only while shown, and once when shown again', async (_name, show, periodMs) => {
    // Only the repeat is faked: the hub's answers and the waits below keep the real clock.
    vi.useFakeTimers({toFake: ['setInterval', 'clearInterval']});
    show();
    await vi.waitFor(() => expect(statusReads()).toBe(1));
    act(() => vi.advanceTimersByTime(periodMs));
    await vi.waitFor(() => expect(statusReads()).toBe(2));

    act(() => setPageVisibility('hidden'));
    expect(vi.getTimerCount()).toBe(0);
    act(() => vi.advanceTimersByTime(20 * periodMs));

    act(() => setPageVisibility('visible'));
    await vi.waitFor(() => expect(statusReads()).toBe(3));
    expect(vi.getTimerCount()).toBe(1);
  });
});
