// Applying a cloud document of the active vessel to the root keys: the merge against the base, an
// older document ignored, the personal keys, the demo vessel, and the threshold migration, which
// runs once per vessel.

import {beforeEach, describe, expect, it, vi} from 'vitest';

import {isSyncingCloud, onVesselPosition, onWindowEvent} from '../base/events';
import {applyCloudVehicleConfig} from './apply';
import {readRootConfig, setVesselValue, VEHICLE_DEFAULT_CONFIG, vesselValue} from './config_keys';
import {setNotifSync} from './notif_sync';
import {migrateThresholdsOnce} from './thresholds';
import {getVehiclesMap} from './vehicle_manager';
import {readBase, writeBase} from './vessel_keys';

const VID = 'v_sea0owl01';

/** The vessel active and the user's own (its owner), unless a role is given. */
function activeVessel(vid = VID, config: Record<string, string> = {}, role = 'coowner') {
  localStorage.setItem('lt_vehicles', JSON.stringify({[vid]: {id: vid, config}}));
  localStorage.setItem('lt_active_vehicle_id', vid);
  localStorage.setItem('lt_my_role', role);
  localStorage.setItem('lt_is_owner', role === 'coowner' ? '1' : '');
  for (const [key, value] of Object.entries(config)) localStorage.setItem(key, value);
}

const cloudDoc = (rev: number, values: Record<string, string> = {}) => ({
  ...VEHICLE_DEFAULT_CONFIG,
  ...values,
  configRev: rev,
  allowedUsers: ['ann'],
});

beforeEach(() => activeVessel());

describe('applying a cloud document', () => {
  it('without a base takes the cloud’s values and stores the base', () => {
    const conflicts = applyCloudVehicleConfig({configRev: 2, lt_unit: 'metric', lt_vessel_name: 'Sea Owl'});
    expect(conflicts).toEqual([]);
    expect(readRootConfig()).toEqual({...VEHICLE_DEFAULT_CONFIG, lt_unit: 'metric', lt_vessel_name: 'Sea Owl'});
    expect(readBase(VID)).toEqual({
      rev: 2,
      values: {...VEHICLE_DEFAULT_CONFIG, lt_unit: 'metric', lt_vessel_name: 'Sea Owl'},
    });
    expect(getVehiclesMap()[VID]?.config).toMatchObject({lt_unit: 'metric', lt_vessel_name: 'Sea Owl'});
  });

  it('keeps the cloud’s value of a key changed on both sides and names it', () => {
    applyCloudVehicleConfig(cloudDoc(1));
    setVesselValue('lt_unit', 'nautical');
    setVesselValue('lt_tz', 'Europe/Oslo');
    const heard: boolean[] = [];
    const stop = onWindowEvent('settings_updated', () => heard.push(isSyncingCloud()));
    const conflicts = applyCloudVehicleConfig(cloudDoc(2, {lt_unit: 'metric', lt_batt_type: 'lithium'}));
    stop();
    expect(conflicts).toEqual(['lt_unit']);
    expect(vesselValue('lt_unit')).toBe('metric');
    expect(vesselValue('lt_tz')).toBe('Europe/Oslo');
    expect(vesselValue('lt_batt_type')).toBe('lithium');
    expect(readBase(VID)?.rev).toBe(2);
    // Announced as the sync's own change, so it is not pushed back.
    expect(heard).toEqual([true]);
  });

  it('ignores a document older than the base', () => {
    applyCloudVehicleConfig(cloudDoc(5, {lt_unit: 'metric'}));
    expect(applyCloudVehicleConfig(cloudDoc(4, {lt_unit: 'imperial', lt_tz: 'UTC'}))).toEqual([]);
    expect(vesselValue('lt_unit')).toBe('metric');
    expect(vesselValue('lt_tz')).toBe('');
    expect(readBase(VID)?.rev).toBe(5);
  });

  it('refuses a document for a vessel that is no longer active', () => {
    expect(() => applyCloudVehicleConfig(cloudDoc(1), 'v_other0001')).toThrow('The active vessel changed during sync.');
  });

  it('leaves the personal keys alone while their sync is off, keeping the cloud’s in the shadow', () => {
    setNotifSync(false);
    localStorage.setItem('sh_offline_hub_mins', '30');
    applyCloudVehicleConfig(cloudDoc(1, {sh_offline_hub_mins: '10', sh_notify_endpoints: '[]', lt_unit: 'metric'}));
    expect(vesselValue('sh_offline_hub_mins')).toBe('30');
    expect(vesselValue('lt_unit')).toBe('metric');
    expect(JSON.parse(localStorage.getItem('lt_notif_shadow') ?? '{}')[VID]).toEqual({
      sh_notify_endpoints: '[]',
      sh_offline_hub_mins: '10',
      sh_offline_device_mins: '',
    });
    // Turning it on again marks the vessel so this device's values are pushed, and drops the shadow.
    setNotifSync(true);
    expect(JSON.parse(localStorage.getItem('lt_notif_push_pending') ?? '[]')).toEqual([VID]);
    expect(localStorage.getItem('lt_notif_shadow')).toBeNull();
    applyCloudVehicleConfig(cloudDoc(2, {sh_offline_hub_mins: '10'}));
    expect(vesselValue('sh_offline_hub_mins')).toBe('30');
  });

  it('keeps local personal keys the document lacks, and for the demo any key it lacks', () => {
    localStorage.setItem('sh_offline_device_mins', '45');
    localStorage.setItem('lt_unit', 'metric');
    applyCloudVehicleConfig({configRev: 1});
    expect(vesselValue('sh_offline_device_mins')).toBe('45');
    expect(vesselValue('lt_unit')).toBe('imperial');

    activeVessel('demo-vehicle', {lt_unit: 'metric', lt_vessel_name: 'Demo Vehicle'});
    applyCloudVehicleConfig({configRev: 3, lt_batt_type: 'agm'});
    expect(readRootConfig()).toMatchObject({lt_unit: 'metric', lt_vessel_name: 'Demo Vehicle', lt_batt_type: 'agm'});
  });
});

describe('the vessel’s position in a cloud document', () => {
  const HERE = JSON.stringify({lat: 50, lon: -4, acc: 3, ts: 1000, src: 'nmea'});
  it.each([
    [
      'a newer fix',
      JSON.stringify({lat: 50.001, lon: -4, ts: 2000, src: 'phone'}),
      [{lat: 50.001, lon: -4, ts: 2000, src: 'phone'}],
    ],
    ['the same fix', HERE, []],
    ['an unreadable one', 'oops', []],
  ])('hands %s to the watches as %j', (_name, inCloud, handed) => {
    applyCloudVehicleConfig(cloudDoc(1, {lt_vehicle_location: HERE}));
    const positions: unknown[] = [];
    const stop = onVesselPosition((fix) => positions.push(fix));
    applyCloudVehicleConfig(cloudDoc(2, {lt_vehicle_location: inCloud}));
    stop();
    expect(positions).toEqual(handed);
  });
});

describe('a member whose role may not change settings', () => {
  const ARMED = JSON.stringify({lat: 50, lon: -4, radiusM: 30, armedTs: 1000, src: 'nmea'});
  const mine = (uid: string) =>
    JSON.stringify([{id: `push:${uid}`, channel: 'push', address: uid, memberUid: uid, categories: []}]);

  it.each([
    ['monitor', true],
    ['control', true],
    ['admin', false],
  ])('as %s takes the cloud’s settings over what this device changed: %s', (role, cloudWins) => {
    activeVessel(VID, {}, role);
    applyCloudVehicleConfig(cloudDoc(1, {lt_anchor_watch: ARMED, lt_vessel_name: 'Sea Owl'}));
    // A watch disarmed and a vessel renamed here, which this member's pushes never carry.
    setVesselValue('lt_anchor_watch', '');
    setVesselValue('lt_vessel_name', 'Bob was here');
    setVesselValue('sh_notify_endpoints', mine('bob'));
    applyCloudVehicleConfig(cloudDoc(2, {lt_anchor_watch: ARMED, lt_vessel_name: 'Sea Owl', lt_batt_type: 'lithium'}));
    expect(vesselValue('lt_anchor_watch')).toBe(cloudWins ? ARMED : '');
    expect(vesselValue('lt_vessel_name')).toBe(cloudWins ? 'Sea Owl' : 'Bob was here');
    // Their own alert entries still merge, as the keys anyone may change do.
    expect(vesselValue('sh_notify_endpoints')).toBe(mine('bob'));
    expect(vesselValue('lt_batt_type')).toBe('lithium');
  });
});

describe('the threshold migration', () => {
  it('moves an old default once; a member who then chooses the old value keeps it through later applies', () => {
    applyCloudVehicleConfig(cloudDoc(1, {lt_batt_low_v: '11.9', lt_shore_low_v: '100', lt_batt_crit_v: '11.6'}));
    expect(readRootConfig()).toMatchObject({lt_batt_low_v: '12.2', lt_shore_low_v: '114', lt_batt_crit_v: '11.6'});
    // The base is the cloud's, so the migrated values are pushed.
    expect(readBase(VID)?.values.lt_batt_low_v).toBe('11.9');

    // The push went through; later a member deliberately chooses 11.9 again, on another device.
    writeBase(VID, {rev: 2, values: {...readBase(VID)?.values, lt_batt_low_v: '12.2', lt_shore_low_v: '114'}});
    applyCloudVehicleConfig(cloudDoc(3, {lt_batt_low_v: '11.9', lt_shore_low_v: '114', lt_batt_crit_v: '11.6'}));
    expect(vesselValue('lt_batt_low_v')).toBe('11.9');
    applyCloudVehicleConfig(cloudDoc(4, {lt_batt_low_v: '11.9', lt_shore_low_v: '114', lt_batt_crit_v: '11.6'}));
    expect(vesselValue('lt_batt_low_v')).toBe('11.9');
  });

  it('runs once over every stored vessel at start, announcing a change for pushing', () => {
    localStorage.setItem(
      'lt_vehicles',
      JSON.stringify({
        [VID]: {id: VID, config: {lt_batt_over_v: '15.5'}},
        v_tern00001: {id: 'v_tern00001', config: {lt_shore_high_v: '128', lt_shore_crit_high_v: '130'}},
      }),
    );
    localStorage.setItem('lt_batt_over_v', '15.5');
    const heard = vi.fn(() => isSyncingCloud());
    const stop = onWindowEvent('settings_updated', heard);
    expect(migrateThresholdsOnce()).toBe(true);
    stop();
    expect(heard).toHaveReturnedWith(false);
    expect(vesselValue('lt_batt_over_v')).toBe('15.0');
    expect(getVehiclesMap()[VID]?.config.lt_batt_over_v).toBe('15.0');
    expect(getVehiclesMap().v_tern00001?.config).toEqual({lt_shore_high_v: '126', lt_shore_crit_high_v: '130'});
    expect(localStorage.getItem('lt_thresholds_migrated_v2')).toBe('true');
    // Neither vessel is migrated again by an apply.
    applyCloudVehicleConfig(cloudDoc(1, {lt_batt_over_v: '15.5'}));
    expect(vesselValue('lt_batt_over_v')).toBe('15.5');
    expect(migrateThresholdsOnce()).toBe(false);
  });
});
