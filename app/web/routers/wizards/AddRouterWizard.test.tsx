// The add-router wizard as a member goes through it: a router found on one of the computer's
// networks, a brand-new GL.iNet added without the vessel's Device Password, and the hub-managed
// vendors without a hub, and the hub-managed ones with one; a router that does not answer, said
// beside what was asked of it.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeGlinet} from '../../testing/routers/fake_glinet';
import {memoryVessel, type TestVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from '../../testing/routers/shadows';
import {forgetGlinetSession} from '../drivers/glinet_rpc';
import {type HubManagedRouterInput, provideHubDoor} from '../hub_door';
import {provideVesselSecrets} from '../vessel_access';
import {AddRouterWizard} from './AddRouterWizard';
import {WIZARD_TEXTS} from './texts';

let cloud: FakeCloud;
let vessel: TestVessel;
let shell: ReturnType<typeof installFakeShell>;
let router: FakeGlinet;
let undo: (() => void)[];

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  forgetGlinetSession();
  vessel = memoryVessel('v_boat00001');
  shell = installFakeShell();
  shell.lan.gateways = [];
  shell.lan.selfAddresses = ['10.0.0.5', '192.168.8.23'];
  router = new FakeGlinet({shadow: ADMIN_SHADOW});
  undo = [
    useFakeCloudForRouters(cloud, vessel),
    provideVesselSecrets({devicePassword: async () => null, savedWifi: async () => null}),
  ];
});
afterEach(() => {
  for (const step of undo) step();
});

describe('the add-router wizard', () => {
  it('finds a brand-new GL.iNet, and adds nothing without the vessel’s Device Password', async () => {
    shell.lan.add('192.168.8.1', router.device);
    router.modules.set('ui.check_initialized', () => ({initialized: false}));
    router.modules.set('ui.init', () => ({}));
    const user = userEvent.setup();
    render(<AddRouterWizard vesselName="Kestrel" onClose={() => {}} />);
    expect(await screen.findByText('✓ Found your GL.iNet router at 192.168.8.1.')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Quick set-up'}));
    expect((screen.getByLabelText('Router address') as HTMLInputElement).value).toBe('192.168.8.1');
    await user.click(screen.getByRole('button', {name: WIZARD_TEXTS.checkRouter}));
    expect(await screen.findByText(WIZARD_TEXTS.notSetUp)).toBeTruthy();
    expect(screen.queryByLabelText('Admin password')).toBeNull();
    await user.click(screen.getByRole('button', {name: 'Next'}));
    expect(screen.getByText(WIZARD_TEXTS.noWifiWarning)).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Add Router'}));
    expect((await screen.findByRole('status')).textContent).toBe(WIZARD_TEXTS.noDevicePassword);
    expect(router.callsOf('ui.init')).toEqual([]);
    expect(vessel.list).toEqual([]);
  });

  it('says nothing before anything is typed of a GL.iNet whose firmware has no first-time check', async () => {
    shell.lan.add('192.168.8.1', router.device);
    const user = userEvent.setup();
    render(<AddRouterWizard vesselName="Kestrel" onClose={() => {}} />);
    await screen.findByText('✓ Found your GL.iNet router at 192.168.8.1.');
    await user.click(screen.getByRole('button', {name: 'Advanced set-up'}));
    expect(await screen.findByLabelText('Admin password')).toBeTruthy();
    await vi.waitFor(() => expect(router.callsOf('ui.check_initialized')).toHaveLength(1));
    // The check is over once its buttons are offered again.
    await vi.waitFor(() =>
      expect((screen.getByRole('button', {name: 'Test'}) as HTMLButtonElement).disabled).toBe(false),
    );
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.queryByText(/Method not found/)).toBeNull();
  });

  it('offers the vendors when no router answers, a Starlink only with a hub', async () => {
    const user = userEvent.setup();
    render(<AddRouterWizard vesselName="Kestrel" onClose={() => {}} />);
    await screen.findAllByText(WIZARD_TEXTS.needsHub);
    expect((screen.getByRole('button', {name: 'Starlink'}) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', {name: 'Peplink / Pepwave router'}) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText(WIZARD_TEXTS.looking)).toBeNull();
    await user.click(screen.getByRole('button', {name: 'GL.iNet router'}));
    await user.click(screen.getByRole('button', {name: 'Quick set-up'}));
    expect((screen.getByLabelText('Router address') as HTMLInputElement).value).toBe('192.168.8.1');
    await user.click(screen.getByRole('button', {name: 'Next'}));
    expect(screen.getByRole('status').textContent).toBe(WIZARD_TEXTS.enterPassword);
  });

  it('hands a Peplink to the hub, which proves the sign-in first', async () => {
    const added: HubManagedRouterInput[] = [];
    let refuse = true;
    undo.push(
      provideHubDoor({
        hubManagesRouters: async () => 'hub',
        probeViaHub: async () => {
          if (refuse) throw new Error('That sign-in was refused by the router.');
          return {gpsSupported: 'yes', state: {probe: {model: 'MAX BR1 Pro 5G'}}};
        },
        addHubManagedRouter: async (input) => {
          added.push(input);
          return {
            ok: true,
            message: 'The hub is managing this router and reporting for it — nothing runs on the router itself.',
          };
        },
      }),
    );
    const user = userEvent.setup();
    render(<AddRouterWizard vendor="peplink" vesselName="Kestrel" onClose={() => {}} />);
    await user.click(screen.getByRole('button', {name: 'Quick set-up'}));
    await user.type(screen.getByLabelText('Router address'), '192.168.50.1');
    expect((screen.getByLabelText('User name') as HTMLInputElement).value).toBe('admin');
    expect(screen.getByText(WIZARD_TEXTS.helpHub)).toBeTruthy();
    await user.type(screen.getByLabelText('Admin password'), 'pep-admin-1');
    await user.click(screen.getByRole('button', {name: 'Next'}));
    expect((await screen.findByRole('status')).textContent).toBe('That sign-in was refused by the router.');
    refuse = false;
    await user.click(screen.getByRole('button', {name: 'Next'}));
    expect(await screen.findByText("Managed by this vessel's hub")).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Add Router'}));
    expect(await screen.findByText('Router Added!')).toBeTruthy();
    expect(
      screen.getByText(
        "The hub keeps an eye on its signal, carrier and data use, and reports its GPS as this vessel's position — from anywhere, with nobody aboard. You can adjust it any time in Settings → Devices → Configuration.",
      ),
    ).toBeTruthy();
    expect(added).toMatchObject([
      {vendor: 'peplink', host: '192.168.50.1', username: 'admin', password: 'pep-admin-1'},
    ]);
  });

  it('shows what the hub’s probe found, and only the result once the router is added', async () => {
    undo.push(
      provideHubDoor({
        hubManagesRouters: async () => 'hub',
        // The hub's probe answer: the model record at its top, beside the router's GPS support.
        probeViaHub: async () => ({
          probe: {model: 'MAX BR1 Pro 5G', firmware: '8.4.1', mac: '00:1A:DD:00:00:01'},
          gpsSupported: 'yes',
          capabilities: ['gps'],
        }),
        addHubManagedRouter: async (_input, progress) => {
          progress?.('Handing the router to the hub…');
          return {ok: true, message: 'Added.'};
        },
      }),
    );
    const user = userEvent.setup();
    render(<AddRouterWizard vendor="peplink" vesselName="Kestrel" onClose={() => {}} />);
    await user.click(screen.getByRole('button', {name: 'Quick set-up'}));
    await user.type(screen.getByLabelText('Router address'), '192.168.50.1');
    await user.type(screen.getByLabelText('Admin password'), 'pep-admin-1');
    await user.click(screen.getByRole('button', {name: 'Test'}));
    expect(await screen.findByText('✓ Connected: MAX BR1 Pro 5G · firmware 8.4.1')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Next'}));
    await user.click(screen.getByRole('button', {name: 'Add Router'}));
    expect(await screen.findByText('Router Added!')).toBeTruthy();
    expect(screen.queryByText('Handing the router to the hub…')).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('passes a Cradlepoint APN chosen in the advanced set-up to the hub', async () => {
    const added: HubManagedRouterInput[] = [];
    undo.push(
      provideHubDoor({
        hubManagesRouters: async () => 'hub',
        probeViaHub: async () => ({gpsSupported: 'no'}),
        addHubManagedRouter: async (input) => {
          added.push(input);
          return {ok: true, message: 'Added.'};
        },
      }),
    );
    const user = userEvent.setup();
    render(<AddRouterWizard vendor="cradlepoint" vesselName="Kestrel" onClose={() => {}} />);
    await user.click(screen.getByRole('button', {name: 'Advanced set-up'}));
    await user.type(screen.getByLabelText('Router address'), '192.168.0.1');
    await user.type(screen.getByLabelText('Admin password'), 'cp-admin-1');
    await user.click(screen.getByRole('button', {name: 'Next'}));
    expect(await screen.findByText(WIZARD_TEXTS.apnAuto)).toBeTruthy();
    expect(screen.queryByText(WIZARD_TEXTS.usePosition)).toBeNull();
    await user.click(screen.getByLabelText(WIZARD_TEXTS.apnManual));
    await user.type(screen.getByLabelText('APN name'), 'broadband');
    await user.click(screen.getByRole('button', {name: 'Next'}));
    expect(screen.getByText('APN: broadband')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Add Router'}));
    await screen.findByText('Router Added!');
    expect(added[0]?.apn).toEqual({mode: 'manual', apn: 'broadband'});
  });

  it.each([
    ['the address’s check', WIZARD_TEXTS.checkRouter, 'Router address', 'Name'],
    ['a test', 'Test', 'Test', 'Next'],
  ])(
    'says that no router answered %s right under what was asked, not above the form',
    async (_, press, before, after) => {
      const user = userEvent.setup();
      render(<AddRouterWizard vendor="glinet" vesselName="Kestrel" onClose={() => {}} />);
      await user.click(screen.getByRole('button', {name: 'Quick set-up'}));
      // A check of the address already ran on entering; the press asks again.
      await user.click(screen.getByRole('button', {name: press}));
      const said = await screen.findByRole('status');
      expect(said.textContent).toMatch(/^Couldn’t reach 192\.168\.8\.1/);
      const follows = (a: Node, b: Node) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
      const first = screen.queryByLabelText(before) ?? screen.getByRole('button', {name: before});
      const next = screen.queryByLabelText(after) ?? screen.getByRole('button', {name: after});
      expect(follows(first, said)).toBe(true);
      expect(follows(said, next)).toBe(true);
    },
  );
});

describe('the position source of a GL.iNet', () => {
  const FIX = '+QGPSLOC: 061951.000,41.38712,2.16993,1.2,62.0,3,0.00,0.0,0.0,110324,09\r\n\r\nOK';
  const found = async (user: ReturnType<typeof userEvent.setup>, mode: 'Quick set-up' | 'Advanced set-up') => {
    shell.lan.add('192.168.8.1', router.device);
    render(<AddRouterWizard vesselName="Kestrel" onClose={() => {}} />);
    await screen.findByText('✓ Found your GL.iNet router at 192.168.8.1.');
    await user.click(screen.getByRole('button', {name: mode}));
    await user.type(await screen.findByLabelText('Admin password'), ADMIN_PASSWORD);
    await user.click(screen.getByRole('button', {name: 'Test'}));
    await screen.findByText(/^✓ Connected: GL-X3000/);
  };

  // What the test found of the receiver decides the default, in the review of a quick set-up.
  it.each([
    ['no satellites at all', 'no', {}],
    ['a fix', 'yes', {'AT+QGPSLOC=2': FIX}],
    ['the receiver switched off, which adding turns on', 'yes', {'AT+QGPS?': '+QGPS: 0\r\n\r\nOK'}],
  ])('with %s, is chosen by default: %s', async (_case, chosen, at: Record<string, string>) => {
    for (const [command, answer] of Object.entries(at)) router.at.set(command, answer);
    const user = userEvent.setup();
    await found(user, 'Quick set-up');
    await user.click(screen.getByRole('button', {name: 'Next'}));
    expect(await screen.findByText(`Position source: ${chosen}`)).toBeTruthy();
  });

  it('says why it is not ticked after a test without GPS, and keeps what the member ticked', async () => {
    const user = userEvent.setup();
    await found(user, 'Advanced set-up');
    await user.click(screen.getByRole('button', {name: 'Next'}));
    const box = screen.getByRole('checkbox', {name: WIZARD_TEXTS.usePosition}) as HTMLInputElement;
    expect(box.checked).toBe(false);
    expect(screen.getByText(WIZARD_TEXTS.noGpsFound)).toBeTruthy();
    await user.click(box);
    await user.click(screen.getByRole('button', {name: 'Next'}));
    expect(await screen.findByText('Position source: yes')).toBeTruthy();
  });
});
