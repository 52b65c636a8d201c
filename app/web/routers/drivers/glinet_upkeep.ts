// The GL.iNet router's upkeep: its admin password, the firmware (whether an update keeps the
// settings, installing it and its progress), a ping from the router, and a reboot. A new password
// or a reboot ends the session, so the next call signs in afresh.

import {asRecord} from '../../base/json';
import {compareVersions} from '../../base/versions';
import {defined, type FirmwareStatus, numberOf, type RouterDriver, textOf} from './driver';
import {call, LONG_MS, own} from './glinet_connection';
import {forgetGlinetSession} from './glinet_rpc';

const FIRMWARE_STATUS: Record<number, FirmwareStatus> = {
  1: 'downloading',
  2: 'download-failed',
  3: 'downloaded',
  4: 'verified',
  5: 'verify-failed',
  6: 'upgrading',
  7: 'upgrade-failed',
  9: 'untrusted',
};

export const glinetUpkeep: Pick<
  RouterDriver,
  'setAdminPassword' | 'checkFirmware' | 'upgradeFirmware' | 'firmwareProgress' | 'ping' | 'reboot'
> = {
  async setAdminPassword(connection, current, next) {
    const c = own(connection);
    await call(c, 'system', 'set_password', {username: 'root', old_password: current, new_password: next}, LONG_MS);
    forgetGlinetSession(c.base);
  },

  async checkFirmware(connection) {
    const result = asRecord(await call(own(connection), 'upgrade', 'check_firmware_online', {}, 30000));
    const current = textOf(result.current_version);
    const available = textOf(result.version_new);
    const floor = textOf(asRecord(asRecord(result.upgrade_control).not_keep_config).version);
    const keepsConfig = !(floor && current !== undefined && compareVersions(current, floor) < 0);
    return {
      ...defined({current, available: available || undefined, notes: textOf(result.release_note)}),
      keepsConfig,
    };
  },

  async upgradeFirmware(connection, keepSettings) {
    await call(
      own(connection),
      'upgrade',
      'upgrade_online',
      {keep_config: keepSettings, keep_package: keepSettings},
      30000,
    );
  },

  async firmwareProgress(connection) {
    const result = asRecord(await call(own(connection), 'upgrade', 'get_online_upgrade_status'));
    const status = numberOf(result.status);
    return {
      ...defined({message: textOf(result.status_msg), percent: numberOf(result.percent)}),
      status: (status !== undefined && FIRMWARE_STATUS[status]) || 'unknown',
    };
  },

  async ping(connection, address) {
    return textOf(asRecord(await call(own(connection), 'diag', 'ping', {addr: address}, 30000)).ping_result) ?? '';
  },

  async reboot(connection) {
    const c = own(connection);
    await call(c, 'system', 'reboot', {});
    forgetGlinetSession(c.base);
  },
};
