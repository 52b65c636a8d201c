// The app frame over the fake cloud and the page's session: start links and "navigate_view", the
// full-screen modes, the vessel menu with switching, community-only mode, and the critical-update
// block; the chooser's invitations and its own boat.

import {act, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterEach, beforeEach, describe, expect, it, onTestFinished} from 'vitest';

// The screens these tests open load with the file, as the built page's chunks are at hand: on
// first use the test runner transforms a screen's modules, which on a busy machine took longer
// than a wait for what the screen shows.
import '../account/support/HelpScreen';
import '../alarms/anchor_watch/AnchorWatchScreen';
import '../alarms/screens/AlertsScreen';
import '../alarms/screens/QuietModeScreen';
import '../community/CommunityScreen';
import '../devices/valves/FreshWaterPage';
import '../planner/float_plan/SharedFloatPlansCard';
import './dashboard_mounts';
import './section_mounts';
import {emitWindowEvent} from '../base/events';
import {screenTrail} from '../base/screen_trail';
import {fetchVesselSecrets, keepDevicePassword} from '../devices/secrets/vessel_secrets';
import {vesselsLog} from '../testing/fake_cloud/routes/vessels';
import {FakeCloud} from '../testing/fake_cloud/server';
import {installFakeShell} from '../testing/fake_shell';
import {renderPage, stopPages} from '../testing/page_session';
import {FakeCradlepoint} from '../testing/routers/fake_cradlepoint';
import {VEHICLE_DEFAULT_CONFIG} from '../vessel/config_keys';
import {readVesselLocation} from '../vessel/location';
import {provideVesselServices} from '../vessel/vessel_services';
import {setUpdateRequirement} from './frame_state';
import {startNavigation} from './navigation';

let cloud: FakeCloud;
beforeEach(async () => {
  cloud = await FakeCloud.start();
  localStorage.setItem('lt_data_owner_uid', 'ann');
});
afterEach(async () => {
  stopPages();
  setUpdateRequirement(null);
  window.history.replaceState(null, '', '/');
  startNavigation('', false);
  await cloud.close();
});

const user = () => userEvent.setup();

/** Vessels of Ann's, in the cloud and on this device, the first active. */
function aboard(vessels: {id: string; name: string; type?: string; devices?: unknown[]}[]) {
  const map: Record<string, unknown> = {};
  for (const v of vessels) {
    const config = {
      ...VEHICLE_DEFAULT_CONFIG,
      lt_vessel_name: v.name,
      lt_vehicle_type: v.type ?? '',
      ...(v.devices ? {lt_devices: JSON.stringify(v.devices)} : {}),
    };
    map[v.id] = {id: v.id, config};
    cloud.documents.seed(`vehicles/${v.id}`, {
      ...config,
      configRev: 1,
      allowedUsers: ['ann'],
      owner: 'ann',
      members: {ann: {role: 'coowner'}},
    });
  }
  localStorage.setItem('lt_vehicles', JSON.stringify(map));
  const first = vessels[0];
  if (first) {
    localStorage.setItem('lt_active_vehicle_id', first.id);
    for (const [key, value] of Object.entries((map[first.id] as {config: Record<string, string>}).config)) {
      localStorage.setItem(key, value);
    }
  }
}

function openPage(query = '') {
  window.history.replaceState(null, '', `/${query}`);
  return renderPage(cloud, {signedIn: 'ann'});
}

const tabBar = () => screen.queryByRole('navigation', {name: 'Tabs'});
const header = () => document.querySelector('header.app-header');
const sections = () =>
  within(screen.getByRole('tablist', {name: 'Sections'}))
    .getAllByRole('tab')
    .map((tab) => tab.textContent);

describe('moving between screens', () => {
  it('a start link opens its section', async () => {
    aboard([{id: 'v_owl000001', name: 'Sea Owl', type: 'boat'}]);
    openPage('?view=batteries');
    expect(await screen.findByRole('tab', {name: '🔋 Power', selected: true})).toBeTruthy();
    // A vessel without sensors shows only these, and the one being viewed.
    expect(sections()).toEqual(['📊 Dashboard', '🔋 Power', '📍 Location', '👋 Away Mode']);
    expect(
      within(tabBar() as HTMLElement)
        .getByRole('button', {name: 'Vessel'})
        .getAttribute('aria-current'),
    ).toBe('page');
  });

  it('"navigate_view" to the anchor watch shows it full screen, and back', async () => {
    aboard([{id: 'v_owl000001', name: 'Sea Owl'}]);
    openPage();
    await screen.findByRole('tablist', {name: 'Sections'});
    expect(header()).not.toBeNull();
    act(() => emitWindowEvent('navigate_view', 'anchor_watch'));
    expect(await screen.findByRole('button', {name: 'Exit Anchor Watch'})).toBeTruthy();
    expect(header()).toBeNull();
    expect(tabBar()).toBeNull();
    // An unknown word changes nothing.
    act(() => emitWindowEvent('navigate_view', 'bridge'));
    await user().click(screen.getByRole('button', {name: 'Exit Anchor Watch'}));
    // Back where it was opened from.
    expect(await screen.findByRole('tab', {name: '📊 Dashboard', selected: true})).toBeTruthy();
    expect(tabBar()).not.toBeNull();
  });

  it('the tab bar opens the community and trips without the header', async () => {
    aboard([{id: 'v_owl000001', name: 'Sea Owl'}]);
    openPage();
    await user().click(await screen.findByRole('button', {name: 'Community'}));
    expect(await screen.findByRole('heading', {name: 'Community'})).toBeTruthy();
    expect(header()).toBeNull();
    act(() => emitWindowEvent('unread_conversations', 2));
    expect(screen.getByTitle('2 conversations with something new').textContent).toBe('2');
    act(() => emitWindowEvent('unread_conversations', 1));
    expect(screen.getByTitle('1 conversation with something new')).toBeTruthy();
  });

  it('the screen trail names the place the Community view shows', async () => {
    aboard([{id: 'v_owl000001', name: 'Sea Owl'}]);
    openPage();
    await user().click(await screen.findByRole('button', {name: 'Community'}));
    await screen.findByRole('heading', {name: 'Community'});
    act(() => emitWindowEvent('navigate_social', 'people'));
    await waitFor(() => expect(screenTrail().at(-1)?.screen).toBe('friends:people'));
  });
});

describe('the Community tab’s badge', () => {
  it('counts the conversations with something new from the start, on the dashboard, and follows the read marks', async () => {
    aboard([{id: 'v_owl000001', name: 'Sea Owl'}]);
    const thread = (lastMessageAt: number) => ({kind: 'vessel', participants: ['ann'], lastMessageAt});
    cloud.documents.seed('messageThreads/t_new', thread(5000));
    cloud.documents.seed('messageThreads/t_read', thread(3000));
    cloud.documents.seed('messageThreads/t_other', {...thread(9000), participants: ['bob']});
    cloud.documents.seed('messageReads/ann', {threads: {t_read: 3000}});
    openPage();
    // The Community view has never been opened.
    expect(await screen.findByTitle('1 conversation with something new')).toBeTruthy();
    expect(screen.queryByRole('heading', {name: 'Community'})).toBeNull();
    cloud.documents.write('messageReads/ann', {threads: {t_read: 3000, t_new: 5000}});
    await waitFor(() => expect(screen.queryByTitle(/with something new/)).toBeNull());
  });
});

describe('the background services the built app starts', () => {
  it('reads the GPS of a router on the vessel’s network that provides position, without any screen asking', async () => {
    const shell = installFakeShell();
    const router = new FakeCradlepoint();
    shell.lan.add('192.168.0.1:80', router.device);
    const cradlepoint = {
      id: 'ovi_net_cp0001',
      type: 'network_device',
      name: 'Mast router',
      netVendor: 'cradlepoint',
      netHost: '192.168.0.1',
      netPort: 80,
      netProvidesGps: true,
    };
    aboard([{id: 'v_owl000001', name: 'Sea Owl', devices: [cradlepoint]}]);
    localStorage.setItem('net_cred_ovi_net_cp0001', JSON.stringify({username: 'admin', password: router.password}));
    openPage();
    await screen.findByRole('tablist', {name: 'Sections'});
    // The first read comes a few seconds after the start; the position it gives is the event awaited.
    await waitFor(() => expect(readVesselLocation()?.src).toBe('cradlepoint'), {timeout: 15000});
    expect(readVesselLocation()?.lat).toBeCloseTo(-33.5, 5);
    expect(readVesselLocation()?.lon).toBeCloseTo(151.21, 5);
  }, 30000);
});

describe('the vessel and account menu', () => {
  it('lists the vessels by name with the active one marked, then the rest in order; switches vessels', async () => {
    aboard([
      {id: 'v_owl000001', name: 'sea Owl', type: 'boat'},
      {id: 'v_tern00001', name: 'Tern'},
      {id: 'v_auk000001', name: 'Auk'},
    ]);
    openPage();
    const button = await screen.findByRole('button', {name: 'Vessel and account menu'});
    expect(button.getAttribute('title')).toBe('⛵ sea Owl');
    await user().click(button);
    const menu = screen.getByRole('list', {name: 'Vessel and account menu'});
    expect(
      within(menu)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual([
      'Auk',
      '✓ sea Owl',
      'Tern',
      '⚙️ Manage Vessel',
      '👋 Away Mode',
      '⚓ Anchor Watch Mode',
      '🧭 Underway Mode',
      '🔕 Quiet Mode',
      '👤 Account Profile',
    ]);
    await user().click(within(menu).getByRole('button', {name: 'Tern'}));
    expect(screen.queryByRole('list', {name: 'Vessel and account menu'})).toBeNull();
    await waitFor(() => expect(localStorage.getItem('lt_active_vehicle_id')).toBe('v_tern00001'));
    expect(button.getAttribute('title')).toBe('📍 Tern');
    expect(localStorage.getItem('lt_vessel_name')).toBe('Tern');
  });

  it('closes on a click outside, and opens quiet mode, which returns where it was opened from', async () => {
    aboard([{id: 'v_owl000001', name: 'Sea Owl'}]);
    openPage('?view=alerts');
    await screen.findByRole('heading', {name: 'Alerts'});
    await user().click(await screen.findByRole('button', {name: 'Vessel and account menu'}));
    await user().click(screen.getByRole('heading', {name: 'Alerts'}));
    expect(screen.queryByRole('list', {name: 'Vessel and account menu'})).toBeNull();
    await user().click(screen.getByRole('button', {name: 'Vessel and account menu'}));
    await user().click(screen.getByRole('button', {name: '🔕 Quiet Mode'}));
    await user().click(await screen.findByRole('button', {name: 'Exit Quiet Mode'}));
    expect(await screen.findByRole('heading', {name: 'Alerts'})).toBeTruthy();
  });
});

describe('community-only mode', () => {
  it('starts on the community with its two tabs, shows it in place of the rest, and ends with "Add a vessel"', async () => {
    localStorage.setItem('lt_social_member', '1');
    openPage();
    expect(await screen.findByRole('heading', {name: 'Community'})).toBeTruthy();
    expect(
      within(tabBar() as HTMLElement)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['🧭Community', '🗺️Trips']);
    expect(screen.queryByRole('tablist', {name: 'Sections'})).toBeNull();
    act(() => emitWindowEvent('navigate_view', 'alerts'));
    expect(screen.getByRole('heading', {name: 'Community'})).toBeTruthy();
    act(() => emitWindowEvent('navigate_view', 'help'));
    expect(await screen.findByRole('heading', {name: 'Help & Support'})).toBeTruthy();
    await user().click(screen.getByRole('button', {name: 'Vessel and account menu'}));
    expect(screen.getByRole('button', {name: 'Vessel and account menu'}).getAttribute('title')).toBe('No vessel');
    await user().click(screen.getByRole('button', {name: '🚤 Add a vessel'}));
    expect(localStorage.getItem('lt_social_member')).toBeNull();
    expect(await screen.findByText('Loading your boats…')).toBeTruthy();
  });
});

describe('the critical update', () => {
  it('blocks the app with its sentences when the manifest requires a newer version', async () => {
    const shell = installFakeShell();
    shell.answerHttp(() => ({
      status: 200,
      body: JSON.stringify({version: '1.0.121', minSupportedVersion: '1.0.120', criticalNote: ''}),
    }));
    aboard([{id: 'v_owl000001', name: 'Sea Owl'}]);
    openPage();
    const dialog = await screen.findByRole('alertdialog', {name: 'Update required'});
    expect(dialog.textContent).toContain(
      "This version of Saltwhistler has an issue serious enough that continuing on it isn't safe. Please update before carrying on.",
    );
    expect(within(dialog).getByText('You are running v1.0.119 — v1.0.120 or newer is required.')).toBeTruthy();
    await user().click(within(dialog).getByRole('button', {name: '⬇️ Get the latest version'}));
    await waitFor(() =>
      expect(shell.calls.find((c) => c.command === 'plugin:shell|open')?.args).toEqual({
        path: 'https://127.0.0.1:18472/download',
      }),
    );
  });

  it('shows the manifest’s note as text', async () => {
    const shell = installFakeShell();
    shell.answerHttp(() => ({
      status: 200,
      body: JSON.stringify({
        version: '2.0.0',
        minSupportedVersion: 'v1.1.0',
        criticalNote: ' <b>Valves</b> may stay open. ',
      }),
    }));
    openPage();
    const dialog = await screen.findByRole('alertdialog', {name: 'Update required'});
    expect(within(dialog).getByText('<b>Valves</b> may stay open.')).toBeTruthy();
    expect(dialog.querySelector('b')).toBeNull();
  });
});

describe('the chooser', () => {
  it('shows a pending invitation, accepted with its calls', async () => {
    cloud.documents.seed('vehicles/v_tern00001', {lt_vessel_name: 'Tern', allowedUsers: ['bob'], owner: 'bob'});
    const now = Date.now();
    cloud.documents.seed('invites/inv_1', {
      vehicleId: 'v_tern00001',
      vehicleName: 'Tern',
      role: 'control',
      invitedBy: 'bob',
      invitedByEmail: 'bob@example.test',
      inviteeEmail: 'ann@example.test',
      status: 'pending',
      createdAt: now,
      expiresAt: now + 60_000,
    });
    openPage();
    const card = await screen.findByRole('article', {name: 'Tern'});
    expect(within(card).getByText('bob@example.test · Monitor & Control')).toBeTruthy();
    await user().click(within(card).getByRole('button', {name: 'Accept'}));
    await waitFor(() =>
      expect(cloud.calls.filter((c) => c.method === 'POST').map((c) => c.path)).toEqual(
        expect.arrayContaining(['/api/invites/inv_1/accept', '/api/hub/keys/refresh', '/api/sharing/notify']),
      ),
    );
    expect(vesselsLog(cloud).notices).toEqual([{inviteId: 'inv_1', event: 'accepted', uid: 'ann'}]);
    // Now aboard: the vessel arrives and the app opens on it, saying that a member starts with
    // no alerts, there and on its dashboard, with the way to turn them on.
    expect(await screen.findByRole('button', {name: 'Vessel and account menu'})).toBeTruthy();
    await waitFor(() => expect(localStorage.getItem('lt_active_vehicle_id')).toBe('v_tern00001'));
    expect(
      await screen.findByText(
        "You've joined Tern. You get no alerts from it until you turn them on in Settings → Notifications.",
      ),
    ).toBeTruthy();
    expect(await screen.findByText('🔕 You get no alerts from this vessel until you turn them on.')).toBeTruthy();
    expect(screen.getByRole('button', {name: 'Turn on my alerts'})).toBeTruthy();
  });

  it('takes over a boat a marina hands over, with the marina keeping its alarms and device health', async () => {
    cloud.documents.seed('vehicles/v_tern00001', {lt_vessel_name: 'Tern', allowedUsers: ['bob'], owner: 'bob'});
    const now = Date.now();
    cloud.documents.seed('invites/inv_own', {
      vehicleId: 'v_tern00001',
      vehicleName: 'Tern',
      role: 'coowner',
      invitedBy: 'bob',
      invitedByEmail: 'bob@example.test',
      inviteeEmail: 'ann@example.test',
      status: 'pending',
      createdAt: now,
      expiresAt: now + 60_000,
      kind: 'ownership',
      marinaId: 'm_north',
      marinaName: 'North Harbour',
    });
    openPage();
    const card = await screen.findByRole('article', {name: 'Ownership transfer'});
    expect(within(card).getByText('from North Harbour (bob@example.test)')).toBeTruthy();
    expect(
      within(card).getByText(
        "When you accept, the boat becomes yours: you are its owner, and the marina's staff no longer have access to it.",
      ),
    ).toBeTruthy();
    await user().click(within(card).getByRole('button', {name: 'Accept'}));
    expect(within(card).getByRole('alert').textContent).toBe('Choose Yes or No to accept.');
    expect(cloud.calls.some((c) => c.path.endsWith('/accept'))).toBe(false);
    const group = within(card).getByRole('group', {name: "Keep sharing this boat's alarms with North Harbour?"});
    await user().click(within(group).getByRole('radio', {name: 'Yes'}));
    await user().click(within(card).getByRole('checkbox', {name: /Share device health with North Harbour/}));
    await user().click(within(card).getByRole('button', {name: 'Accept'}));
    expect(await screen.findByText('You now own Tern.')).toBeTruthy();
    expect(cloud.calls.find((c) => c.path === '/api/invites/inv_own/accept')?.body).toEqual({
      shareWithMarina: true,
      shareDeviceHealth: true,
    });
  });

  it('loads the demo boat, remembered on the account, and opens the app on it', async () => {
    openPage();
    expect(
      await screen.findByText(
        "Look around a boat with live data. In-app alerts work, but push, SMS and email won't, because nobody can join the demo boat. You can remove it later.",
      ),
    ).toBeTruthy();
    await user().click(screen.getByRole('button', {name: 'Load the demo boat'}));
    const menu = await screen.findByRole('button', {name: 'Vessel and account menu'});
    expect(menu.getAttribute('title')).toBe('📍 Demo Boat');
    await waitFor(() => expect(cloud.documents.peek('ann', 'users/ann')?.showDemoVessel).toBe(true));
  });

  it('adds the user’s own boat by name and opens the app', async () => {
    // The vessel's secrets through their real client, against this test's cloud.
    const withCloud = {workerBase: cloud.origin, wait: async () => {}};
    const unprovide = provideVesselServices({
      storeDevicePassword: (vid, password, options) => keepDevicePassword(vid, password, options, withCloud),
      fetchVesselSecrets: (vid) => fetchVesselSecrets(vid, withCloud),
    });
    onTestFinished(unprovide);
    openPage();
    await user().click(await screen.findByRole('button', {name: 'Add my own boat'}));
    const create = screen.getByRole('button', {name: 'Create vessel'}) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    await user().type(screen.getByPlaceholderText('e.g. Sea Breeze'), '   ');
    expect(create.disabled).toBe(true);
    await user().type(screen.getByPlaceholderText('e.g. Sea Breeze'), ' Sea Breeze ');
    await user().click(create);
    // The new vessel opens, on the section it starts with (the anchor watch).
    expect(await screen.findByRole('tab', {name: '📍 Location', selected: true})).toBeTruthy();
    expect(localStorage.getItem('lt_vessel_name')).toBe('Sea Breeze');
    expect(localStorage.getItem('lt_vehicle_type')).toBe('boat');
    // Its secrets' custody waits for the cloud to hold the vessel and its owner: never refused.
    const custody = (c: {path: string}) => /^\/api\/(devicepw|webhooksecret)/.test(c.path);
    await waitFor(() => expect(cloud.calls.filter(custody).length).toBeGreaterThanOrEqual(2));
    const order = cloud.calls.map((c) => c.path);
    const owner = order.findIndex((path) => path.endsWith('/members/ensure-owner'));
    expect(owner).toBeGreaterThanOrEqual(0);
    expect(order.findIndex((path) => custody({path}))).toBeGreaterThan(owner);
    expect(cloud.calls.filter(custody).map((c) => c.status)).not.toContain(403);
  });
});
