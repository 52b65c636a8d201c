// The advanced vessel settings: the vessel's Wi-Fi, kept from members who may not see it and
// handed to the router where there is one, and the device password, whose stored copy follows
// what the devices took, each kept in the cloud's custody too.

import {screen, waitFor} from '@testing-library/react';
import type userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {CUSTODY_FAILED, PASSWORD_SAVED_NO_DEVICES} from '../../devices/secrets/password_change';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {secretsArea} from '../../testing/fake_cloud/routes/vessel_secrets';
import {cloud, laySettingsCloud, mountSettings, vessels} from '../../testing/settings_screen';

laySettingsCloud();

describe('the vessel Wi-Fi', () => {
  const open = async (user: ReturnType<typeof userEvent.setup>) =>
    user.click(screen.getByRole('button', {name: '▸ Advanced Vessel Settings'}));
  const saved = () =>
    localStorage.setItem('sh_wifi_v_0', JSON.stringify({ssid: 'BoatNet', password: 'secret-pass', savedAt: 0}));

  it('shows a co-owner the network masked until revealed', async () => {
    vessels('Sea Owl');
    localStorage.setItem('lt_my_role', 'coowner');
    saved();
    const {user} = mountSettings();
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
    const {user} = mountSettings();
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
    const {user} = mountSettings();
    await open(user);
    expect(screen.getByText('Cabin router')).toBeTruthy();
    expect(screen.getByRole('button', {name: 'Open router settings →'})).toBeTruthy();
    expect(screen.queryByRole('button', {name: 'Forget'})).toBeNull();
    expect(screen.queryByText('📶 BoatNet')).toBeNull();
  });
});

describe('changing the device password', () => {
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
    const {user} = mountSettings({cloud: {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken}});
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
    const {user} = mountSettings({cloud: {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken}});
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
