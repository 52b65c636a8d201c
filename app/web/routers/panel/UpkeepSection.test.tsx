// The router panel's upkeep: the factory-password warning and the admin password change, a firmware
// update that resets the router, and a ping from the router.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {noWait, ROUTER, router, setUpGlinetPanel, status} from '../../testing/routers/glinet_panel';
import {ADMIN_PASSWORD} from '../../testing/routers/shadows';
import {PASSWORD_TEXTS} from '../lockdown/texts';
import {credentialsKey} from '../records/credentials';
import {RouterPanel} from './RouterPanel';
import {UPKEEP_TEXTS} from './texts';

setUpGlinetPanel();

describe('router upkeep', () => {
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

  it('checks for an update, says it resets the router, and starts it once confirmed', async () => {
    router.modules.set('upgrade.check_firmware_online', () => ({
      current_version: '4.4.6',
      version_new: '4.6.2',
      release_note: 'Fixes.',
      upgrade_control: {not_keep_config: {version: '4.5.0'}},
    }));
    router.modules.set('upgrade.upgrade_online', () => ({}));
    router.modules.set('upgrade.get_online_upgrade_status', () => ({status: 1, percent: 5}));
    const user = userEvent.setup();
    render(<RouterPanel device={ROUTER} canChange wait={noWait} />);
    await user.click(screen.getByText('Router upkeep'));
    expect(screen.queryByRole('button', {name: 'Install the update'})).toBeNull();
    await user.click(screen.getByRole('button', {name: 'Check for an update'}));
    await screen.findByText('Firmware update available');
    expect(screen.getByText('Version 4.6.2 is available (this router is on 4.4.6).')).toBeTruthy();
    expect(screen.getByText(UPKEEP_TEXTS.notKeep)).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Install the update'}));
    expect(screen.getByRole('alertdialog').textContent).toBe(
      `${UPKEEP_TEXTS.installWarning} ${UPKEEP_TEXTS.resetsWarning}InstallCancel`,
    );
    await user.click(screen.getByRole('button', {name: 'Install'}));
    await screen.findByText(`${UPKEEP_TEXTS.updateStarted} Downloading — 5%`);
    expect(router.callsOf('upgrade.upgrade_online').map((c) => c.params)).toEqual([
      {keep_config: false, keep_package: false},
    ]);
  });
});
