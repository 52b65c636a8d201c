// The GL.iNet router's upkeep against the fake router: whether a firmware update keeps the settings,
// the update's progress, and a new admin password or a reboot ending the session.

import {describe, expect, it} from 'vitest';

import {login, router, setUpGlinetRouter} from '../../testing/routers/glinet_router';
import type {RouterConnection} from './driver';
import {glinetDriver} from './glinet';

setUpGlinetRouter();

describe('the firmware', () => {
  it('tells whether a firmware update keeps the settings', async () => {
    router.modules.set('upgrade.check_firmware_online', () => ({
      current_version: '4.4.6',
      version_new: '4.6.2',
      release_note: 'Fixes.',
      upgrade_control: {not_keep_config: {version: '4.5.0'}},
    }));
    expect(await glinetDriver.checkFirmware?.(await login())).toEqual({
      current: '4.4.6',
      available: '4.6.2',
      notes: 'Fixes.',
      keepsConfig: false,
    });
  });

  it.each([
    [
      {status: 1, percent: 40},
      {percent: 40, status: 'downloading'},
    ],
    [
      {status: 9, status_msg: 'Signature mismatch'},
      {message: 'Signature mismatch', status: 'untrusted'},
    ],
    [{status: 8}, {status: 'unknown'}],
    [{}, {status: 'unknown'}],
  ])('reads the update progress %j as %j', async (answer, progress) => {
    router.modules.set('upgrade.get_online_upgrade_status', () => answer);
    expect(await glinetDriver.firmwareProgress?.(await login())).toEqual(progress);
  });
});

describe('the end of a session', () => {
  it.each([
    [
      'a new admin password',
      'system.set_password',
      (c: RouterConnection) => glinetDriver.setAdminPassword?.(c, 'a', 'b'),
    ],
    ['a reboot', 'system.reboot', (c: RouterConnection) => glinetDriver.reboot?.(c)],
  ])('signs in afresh after %s', async (_case, method, act) => {
    router.modules.set(method, () => ({}));
    const connection = await login();
    await act(connection);
    await glinetDriver.probe(connection);
    expect(router.signIns).toBe(2);
  });
});
