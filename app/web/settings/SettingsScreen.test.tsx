// The Settings screen as a person uses it: the nickname stored on each keystroke, the vessel
// switch and deletion rules, the role explanation of the crew form, and the Updates tab.

import {act, fireEvent, render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, describe, expect, it, vi} from 'vitest';
import {onWindowEvent} from '../base/events';
import {readAccountDocument} from '../cloud/account_document';
import {CUSTODY_FAILED, PASSWORD_SAVED_NO_DEVICES} from '../devices/secrets/password_change';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {secretsArea} from '../testing/fake_cloud/routes/vessel_secrets';
import {FakeCloud} from '../testing/fake_cloud/server';
import {resultLineOf} from '../testing/result_line';
import {ROLES} from '../vessel/roles';
import {OWNER_CANNOT_LEAVE} from '../vessel/texts';
import {CrewTab} from './CrewTab';
import {SettingsScreen} from './SettingsScreen';
import {readSettingsRecord} from './settings_record';
import {roleLimitsFor} from './texts';
import {VesselTab} from './VesselTab';

function vessels(...names: string[]) {
  const map = Object.fromEntries(names.map((name, i) => [`v_${i}`, {id: `v_${i}`, config: {lt_vessel_name: name}}]));
  localStorage.setItem('lt_vehicles', JSON.stringify(map));
  localStorage.setItem('lt_active_vehicle_id', 'v_0');
  localStorage.setItem('lt_vessel_name', names[0] ?? '');
}

const mount = (props: Partial<Parameters<typeof SettingsScreen>[0]> = {}) => ({
  user: userEvent.setup(),
  ...render(<SettingsScreen user={null} fetchLatest={async () => null} {...props} />),
});

describe('the Vessel tab', () => {
  it('stores the nickname on each change; Save only closes the field', async () => {
    vessels('Sea Owl');
    const {user} = mount();
    await user.click(screen.getByRole('button', {name: 'Edit'}));
    const field = screen.getByLabelText('Vessel Nickname');
    await user.clear(field);
    expect(localStorage.getItem('lt_vessel_name')).toBe('');
    await user.type(field, 'Tern');
    expect(localStorage.getItem('lt_vessel_name')).toBe('Tern');
    await user.click(screen.getByRole('button', {name: 'Save'}));
    expect(screen.getByText('Tern')).toBeTruthy();
    expect(screen.queryByLabelText('Vessel Nickname')).toBeNull();
  });

  it('keeps Switch disabled while the chosen vessel is the active one', async () => {
    vessels('Sea Owl', 'Tern');
    const {user} = mount();
    const choice = screen.getByLabelText('Active Vessel Profile');
    expect(within(choice).getByRole('option', {name: 'Sea Owl (Active)'})).toBeTruthy();
    const button = screen.getByRole('button', {name: 'Switch'}) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    await user.selectOptions(choice, 'v_1');
    expect(button.disabled).toBe(false);
    await user.click(button);
    expect(localStorage.getItem('lt_active_vehicle_id')).toBe('v_1');
  });

  it('puts the vessel choice back on the active vessel when settings change elsewhere', async () => {
    vessels('Sea Owl', 'Tern');
    const {user} = mount();
    const choice = screen.getByLabelText('Active Vessel Profile') as HTMLSelectElement;
    await user.selectOptions(choice, 'v_1');
    act(() => {
      window.dispatchEvent(new Event('settings_updated'));
    });
    expect(choice.value).toBe('v_0');
    expect((screen.getByRole('button', {name: 'Switch'}) as HTMLButtonElement).disabled).toBe(true);
  });

  it('with one vessel, "Delete this Vessel" is disabled and says why', () => {
    vessels('Sea Owl');
    mount();
    expect((screen.getByRole('button', {name: 'Delete this Vessel'}) as HTMLButtonElement).disabled).toBe(true);
    const note = screen.getByText(
      (_, element) => element?.tagName === 'P' && element.textContent?.startsWith('You cannot delete') === true,
    );
    expect(note.textContent).toBe(
      'You cannot delete your only vessel. To remove everything, delete your account on the Account Profile screen (in the vessel menu at the top).',
    );
    const asked: string[] = [];
    const stop = onWindowEvent('navigate_view', (word) => asked.push(word));
    fireEvent.click(within(note).getByRole('button', {name: 'Account Profile'}));
    expect(asked).toEqual(['account']);
    stop();
  });

  it('"Delete Permanently" waits for the tick', async () => {
    vessels('Sea Owl', 'Tern');
    const {user} = mount();
    await user.click(screen.getByRole('button', {name: 'Delete this Vessel'}));
    const dialog = screen.getByRole('dialog', {name: 'Delete Vessel'});
    const confirm = within(dialog).getByRole('button', {name: 'Delete Permanently'}) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    await user.click(within(dialog).getByRole('checkbox'));
    expect(confirm.disabled).toBe(false);
  });

  it('a change made elsewhere reaches the open screen', async () => {
    vessels('Sea Owl');
    mount();
    localStorage.setItem('lt_vessel_name', 'Renamed');
    window.dispatchEvent(new Event('settings_updated'));
    expect(await screen.findByText('Renamed')).toBeTruthy();
  });
});

describe('the role explanation', () => {
  it.each([
    [
      'control',
      'They won’t be able to transfer the vessel, invite or remove people, add friends, add devices, remove devices, see passwords, change the router’s network, rename the Wi-Fi, change settings.',
    ],
    ['coowner', ''],
  ] as const)('%s', (role, text) => {
    expect(roleLimitsFor(role)).toBe(text);
  });

  it('every role but the co-owner names what it lacks', () => {
    const named = ROLES.filter((role) => roleLimitsFor(role) !== '');
    expect(named).toEqual(['monitor_quiet', 'monitor', 'control', 'admin']);
  });

  it('the crew tab asks a signed-out person to sign in, and shows the form in place until cancelled', async () => {
    const user = userEvent.setup();
    render(
      <CrewTab
        uid={null}
        email={null}
        activeId="v_0"
        localName=""
        cloudDoc={undefined}
        cloudVessels={[]}
        signInForm={<form aria-label="Sign in" />}
      />,
    );
    expect(
      screen.getByText('Sign in to give crew access to this vessel — the people who help you run it.'),
    ).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Log into your account'}));
    expect(screen.getByRole('form', {name: 'Sign in'})).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Cancel'}));
    expect(screen.queryByRole('form', {name: 'Sign in'})).toBeNull();
    expect(screen.getByRole('button', {name: 'Log into your account'})).toBeTruthy();
  });
});

describe('the Updates tab', () => {
  it('marks the tab while a newer version is known and offers it', async () => {
    vessels('Sea Owl');
    const {user} = mount({fetchLatest: async () => '1.0.120'});
    await waitFor(() => expect(screen.getByTitle('Update available')).toBeTruthy());
    await user.click(screen.getByRole('tab', {name: /Updates/}));
    expect(screen.getByText('🎉 New Update Available!')).toBeTruthy();
    expect(screen.getByText('You are currently running v1.0.119 · build 53dace4')).toBeTruthy();
    expect(screen.getByRole('button', {name: '⬇️ Download Update'})).toBeTruthy();
  });

  it('says up to date when the latest version is this one', async () => {
    const {user} = mount({fetchLatest: async () => '1.0.119', tab: 'updates'});
    expect(await screen.findByText('You are up to date!')).toBeTruthy();
    expect(screen.queryByTitle('Update available')).toBeNull();
    await user.click(screen.getByRole('tab', {name: 'Vessel'}));
  });

  it('"Copy diagnostics" copies the bundle of a signed-out person and shows it', async () => {
    const {user} = mount({tab: 'updates'});
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', {value: {writeText}, configurable: true});
    await user.click(screen.getByRole('button', {name: '📋 Copy diagnostics'}));
    expect(await screen.findByText('Copied — paste it into your support ticket.')).toBeTruthy();
    const text = writeText.mock.calls[0]?.[0] as string;
    expect(text.split('\n')[0]).toBe('Saltwhistler — diagnostic bundle');
    expect(text).toContain('signed in: no\nuid: (signed out)');
    expect((screen.getByLabelText('Diagnostic bundle contents') as HTMLTextAreaElement).value).toBe(text);
  });

  it('a refused clipboard gives the red line', async () => {
    const {user} = mount({tab: 'updates'});
    Object.defineProperty(navigator, 'clipboard', {
      value: {writeText: () => Promise.reject(new Error('no'))},
      configurable: true,
    });
    await user.click(screen.getByRole('button', {name: '📋 Copy diagnostics'}));
    const line = await screen.findByText('Could not reach the clipboard. Select the text below and copy it.');
    expect(resultLineOf(line)).toEqual({tone: 'error', role: 'status'});
  });
});

describe('the vessel Wi-Fi', () => {
  const open = async (user: ReturnType<typeof userEvent.setup>) =>
    user.click(screen.getByRole('button', {name: '▸ Advanced Vessel Settings'}));
  const saved = () =>
    localStorage.setItem('sh_wifi_v_0', JSON.stringify({ssid: 'BoatNet', password: 'secret-pass', savedAt: 0}));

  it('shows a co-owner the network masked until revealed', async () => {
    vessels('Sea Owl');
    localStorage.setItem('lt_my_role', 'coowner');
    saved();
    const {user} = mount();
    await open(user);
    expect(screen.getByText('📶 BoatNet')).toBeTruthy();
    expect(screen.getByTestId('wifi-password').textContent).toBe('•'.repeat(11));
    await user.click(screen.getByRole('button', {name: '👁️ Reveal'}));
    expect(screen.getByTestId('wifi-password').textContent).toBe('secret-pass');
  });

  it.each(['control', 'admin', 'monitor'])('keeps it from a member with the %s role', async (role) => {
    vessels('Sea Owl');
    localStorage.setItem('lt_my_role', role);
    saved();
    const {user} = mount();
    await open(user);
    expect(
      screen.getByText("Only the owner or a co-owner can see or change the vessel's network password."),
    ).toBeTruthy();
    expect(screen.queryByText('📶 BoatNet')).toBeNull();
  });

  it('with a router configured offers no editing, only the way to the router', async () => {
    vessels('Sea Owl');
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('lt_devices', JSON.stringify([{id: 'net_1', type: 'network_device', name: 'Cabin router'}]));
    saved();
    const {user} = mount();
    await open(user);
    expect(screen.getByText('Cabin router')).toBeTruthy();
    expect(screen.getByRole('button', {name: 'Open router settings →'})).toBeTruthy();
    expect(screen.queryByRole('button', {name: 'Forget'})).toBeNull();
    expect(screen.queryByText('📶 BoatNet')).toBeNull();
  });
});

describe('changing the device password', () => {
  let cloud: FakeCloud;
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());

  it.each([
    ['the cloud keeps it', false, PASSWORD_SAVED_NO_DEVICES, 'Nn23bcdE'],
    ['the cloud cannot keep it', true, CUSTODY_FAILED, 'Oo45fghJ'],
  ])('when %s, the stored password follows what the devices take', async (_, fails, line, kept) => {
    cloud.reset();
    cloud.documents.seed('vehicles/v_0', {owner: 'ann', members: {}}, ['ann']);
    vessels('Sea Owl');
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('sh_local_password', 'Oo45fghJ');
    if (fails) cloud.failNext('POST /api/devicepw', {status: 503, body: {error: 'unavailable'}});
    const {user} = mount({cloud: {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken}});
    await user.click(screen.getByRole('button', {name: '▸ Advanced Vessel Settings'}));
    await user.click(screen.getAllByRole('button', {name: 'Edit'})[1] as HTMLElement);
    const field = screen.getByLabelText('Device Password');
    await user.clear(field);
    await user.type(field, 'Nn23bcdE');
    await user.click(screen.getAllByRole('button', {name: 'Save'})[0] as HTMLElement);
    await user.click(screen.getByRole('button', {name: 'Yes, change it'}));
    expect(await screen.findByText(line)).toBeTruthy();
    expect(localStorage.getItem('sh_local_password')).toBe(kept);
    expect(secretsArea(cloud).devicePasswords.get('v_0')).toBe(fails ? undefined : 'Nn23bcdE');
  });

  it('a network saved here goes into the cloud’s custody too, and forgetting takes it out', async () => {
    cloud.reset();
    cloud.documents.seed('vehicles/v_0', {owner: 'ann', members: {}}, ['ann']);
    vessels('Sea Owl');
    localStorage.setItem('lt_my_role', 'coowner');
    const {user} = mount({cloud: {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken}});
    await user.click(screen.getByRole('button', {name: '▸ Advanced Vessel Settings'}));
    await user.click(screen.getByRole('button', {name: '+ Save a network'}));
    await user.type(screen.getByLabelText('Network name (SSID)'), 'BoatNet');
    await user.type(screen.getByLabelText('Password'), 'salt-spray');
    await user.click(screen.getAllByRole('button', {name: 'Save'}).at(-1) as HTMLElement);
    expect(screen.getByText('Saved on this device.')).toBeTruthy();
    await waitFor(() => expect(secretsArea(cloud).wifi.get('v_0')).toMatchObject({ssid: 'BoatNet'}));
    await user.click(screen.getByRole('button', {name: 'Forget'}));
    expect(screen.getByText('Network forgotten.')).toBeTruthy();
    await waitFor(() => expect(secretsArea(cloud).wifi.has('v_0')).toBe(false));
  });
});

describe('the crew tab', () => {
  let cloud: FakeCloud;
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());

  it('invites with a message to pass on, and holds every crew button while a cancel runs', async () => {
    cloud.reset();
    const doc = {
      owner: 'ann',
      allowedUsers: ['ann', 'bob'],
      lt_vessel_name: 'Sea Owl',
      members: {ann: {role: 'coowner', email: 'ann@example.test'}, bob: {role: 'control', email: 'bob@example.test'}},
    };
    cloud.documents.seed('vehicles/v_0', doc, ['ann', 'bob']);
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('lt_is_owner', '1');
    const options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
    const user = userEvent.setup();
    render(
      <CrewTab
        uid="ann"
        email="ann@example.test"
        activeId="v_0"
        localName=""
        cloudDoc={doc}
        cloudVessels={[{id: 'v_0', data: doc}]}
        cloud={options}
      />,
    );
    await user.type(screen.getByLabelText('Crew Member’s Email'), 'carl@example.test');
    await user.selectOptions(screen.getByLabelText('Privilege Level'), 'control');
    await user.click(screen.getByRole('button', {name: 'Create Invite'}));
    expect(await screen.findByText('Invite created — share the message below with your friend.')).toBeTruthy();
    expect((screen.getByLabelText('Invitation message') as HTMLTextAreaElement).value).toMatch(
      /^You've been invited to "Sea Owl" on Saltwhistler as ".+"\. To accept: 1\) Install Saltwhistler, 2\) Sign in with carl@example\.test, 3\) open Settings → Sharing and accept the pending invitation\.$/,
    );
    const pending = await screen.findByText(/^carl@example\.test — .+ \(pending\)$/);

    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    cloud.override('POST /api/invites/:id/cancel', async () => {
      await held;
      return {ok: true};
    });
    await user.click(within(pending.closest('li') as HTMLElement).getByRole('button', {name: 'Cancel'}));
    await waitFor(() =>
      expect((screen.getByRole('button', {name: 'Revoke'}) as HTMLButtonElement).disabled).toBe(true),
    );
    release();
    await waitFor(() =>
      expect((screen.getByRole('button', {name: 'Revoke'}) as HTMLButtonElement).disabled).toBe(false),
    );
  });
});

describe('the Vessel tab against the cloud', () => {
  let cloud: FakeCloud;
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());
  const options = () => ({workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken});

  function mountTab(props: Partial<Parameters<typeof VesselTab>[0]> = {}) {
    const user = userEvent.setup();
    render(
      <VesselTab
        record={readSettingsRecord()}
        setField={() => undefined}
        vehicles={JSON.parse(localStorage.getItem('lt_vehicles') ?? '{}')}
        activeId="v_0"
        uid="ann"
        email="ann@example.test"
        account={null}
        cloudDoc={undefined}
        listLoaded
        cloud={options()}
        {...props}
      />,
    );
    return user;
  }

  it('choosing "A specific vessel" while the stored one is not on this device saves the first vessel', async () => {
    cloud.reset();
    vessels('Sea Owl', 'Tern');
    const user = mountTab({account: readAccountDocument({startupMode: 'last', activeVehicleId: 'v_gone'})});
    await user.selectOptions(screen.getByLabelText('When the app opens'), 'default');
    await waitFor(() => expect(cloud.calls.some((c) => c.method === 'PATCH' && c.path === '/api/me')).toBe(true));
    const call = cloud.calls.find((c) => c.method === 'PATCH' && c.path === '/api/me');
    expect(call?.body).toMatchObject({startupMode: 'default', activeVehicleId: 'v_0'});
  });

  it('a deletion refused for the owner of a shared vessel keeps it and says why', async () => {
    cloud.reset();
    vessels('Sea Owl', 'Tern');
    const doc = {owner: 'ann', allowedUsers: ['ann', 'bob'], members: {bob: {role: 'control'}}};
    cloud.documents.seed('vehicles/v_0', doc, ['ann', 'bob']);
    const user = mountTab({cloudDoc: doc});
    await user.click(screen.getByRole('button', {name: 'Delete this Vessel'}));
    const dialog = screen.getByRole('dialog', {name: 'Delete Vessel'});
    const confirm = within(dialog).getByRole('button', {name: 'Delete Permanently'}) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    await user.click(within(dialog).getByRole('checkbox'));
    await user.click(confirm);
    expect(
      await within(dialog).findByText(
        `Nothing was deleted — this vessel and its data are still here. ${OWNER_CANNOT_LEAVE}`,
      ),
    ).toBeTruthy();
    expect(Object.keys(JSON.parse(localStorage.getItem('lt_vehicles') ?? '{}'))).toEqual(['v_0', 'v_1']);
  });
});
