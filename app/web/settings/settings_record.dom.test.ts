// The settings record: how each key reads, and that writing stores only what the screen changed.

import {afterEach, describe, expect, it} from 'vitest';

import {onWindowEvent} from '../base/events';
import {isOwnSettingsAnnouncement, readSettingsRecord, writeSettingsRecord} from './settings_record';

afterEach(() => localStorage.clear());

describe('readSettingsRecord', () => {
  it.each([
    ['lt_unit', null, 'unitSystem', 'imperial'],
    ['lt_unit', '', 'unitSystem', 'imperial'],
    ['lt_temp_unit', 'f', 'tempUnit', 'f'],
    ['lt_temp_unit', 'kelvin', 'tempUnit', 'auto'],
    ['lt_is_cloud_polling', 'yes', 'isCloudPollingActive', false],
    ['lt_is_cloud_polling', 'true', 'isCloudPollingActive', true],
    ['lt_notif_enabled', 'no', 'notificationsEnabled', true],
    ['lt_notif_enabled', 'false', 'notificationsEnabled', false],
    ['lt_alarm_vol', 'loud', 'alarmVolume', 1],
    ['lt_alarm_vol', '0.4', 'alarmVolume', 0.4],
    ['lt_alarm_repeat', '15', 'alarmRepeatInterval', '15'],
    ['lt_alarm_repeat', '7', 'alarmRepeatInterval', 'until'],
    ['sh_flood', '{"a":1}', 'floodSensorIds', ['', '', '', '']],
    ['sh_flood', '["x","y"]', 'floodSensorIds', ['x', 'y']],
    ['lt_batt_over_v', null, 'battOverVoltage', 15],
    ['lt_shore_crit_high_v', '131', 'shoreCritHighV', 131],
    ['lt_tz', 'Europe/Lisbon', 'timeZone', 'Europe/Lisbon'],
  ] as const)('%s stored as %j reads %s = %j', (key, text, field, expected) => {
    if (text !== null) localStorage.setItem(key, text);
    expect(readSettingsRecord()[field]).toEqual(expected);
  });

  it('takes the platform zone when none is stored', () => {
    expect(readSettingsRecord().timeZone).toBe(Intl.DateTimeFormat().resolvedOptions().timeZone);
  });
});

describe('writeSettingsRecord', () => {
  it('stores the changed field in its text form and announces it once, flagged as its own', () => {
    const before = readSettingsRecord();
    const seen: boolean[] = [];
    const stop = onWindowEvent('settings_updated', () => seen.push(isOwnSettingsAnnouncement()));
    const written = writeSettingsRecord({...before, alarmVolume: 0.5, isLocalPollingActive: true}, before);
    stop();
    expect(written).toEqual(['lt_is_local_polling', 'lt_alarm_vol']);
    expect(localStorage.getItem('lt_alarm_vol')).toBe('0.5');
    expect(localStorage.getItem('lt_is_local_polling')).toBe('true');
    expect(seen).toEqual([true]);
    expect(isOwnSettingsAnnouncement()).toBe(false);
  });

  it('leaves a key changed elsewhere while the screen was open as the other writer left it', () => {
    const opened = readSettingsRecord();
    // The gateway dialog and the password cache write while the screen shows its old copy.
    localStorage.setItem('lt_gateway_ip', '192.168.8.20');
    localStorage.setItem('sh_local_password', 'fresh-secret');
    writeSettingsRecord({...opened, vesselNickname: 'Sea Breeze'}, opened);
    expect(localStorage.getItem('lt_vessel_name')).toBe('Sea Breeze');
    expect(localStorage.getItem('lt_gateway_ip')).toBe('192.168.8.20');
    expect(localStorage.getItem('sh_local_password')).toBe('fresh-secret');
  });

  it('writes and announces nothing when nothing changed', () => {
    const before = readSettingsRecord();
    let events = 0;
    const stop = onWindowEvent('settings_updated', () => events++);
    expect(writeSettingsRecord({...before}, before)).toEqual([]);
    stop();
    expect(events).toBe(0);
    expect(localStorage.length).toBe(0);
  });
});
