// The vessels on this device: making, switching and deleting them, the active vessel's devices,
// the pending creations and the device password, against the web view's storage.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {isSyncingCloud, onWindowEvent} from '../base/events';
import {makeSecureRandom} from '../cloud/secure_random';
import {readRootConfig, setVesselValue, VEHICLE_DEFAULT_CONFIG, vesselValue} from './config_keys';
import {
  addDevice,
  addNewVehicle,
  createLocalVehicle,
  deleteVehicle,
  forgetPageCreates,
  generateShellyPassword,
  getDevices,
  getPendingCreateIds,
  getVehiclesMap,
  removeDevice,
  switchVehicle,
  unmarkPendingCreate,
  updateDevice,
} from './vehicle_manager';
import {provideVesselServices} from './vessel_services';

let services: ReturnType<typeof fakeServices>;
let unprovide: () => void;

function fakeServices() {
  return {
    storeDevicePassword: vi.fn(),
    clearDevicePasswordCacheIfNot: vi.fn(),
  };
}

/** Every "settings_updated" of the test, with whether it came from the sync. */
function announcements() {
  const seen: boolean[] = [];
  const stop = onWindowEvent('settings_updated', () => seen.push(isSyncingCloud()));
  return {seen, stop};
}

beforeEach(() => {
  // Another file of this worker may have left a page's creation unconfirmed.
  forgetPageCreates();
  services = fakeServices();
  unprovide = provideVesselServices(services);
});
afterEach(() => {
  unprovide();
  forgetPageCreates();
});

describe('making vessels', () => {
  it('makes the first vessel from the root values, active and pending, with a cached device password', () => {
    localStorage.setItem('lt_unit', 'metric');
    const heard = announcements();
    const vid = createLocalVehicle('Sea Breeze', 'boat');
    heard.stop();
    expect(vid).toMatch(/^v_[a-z0-9]{9}$/);
    expect(localStorage.getItem('lt_active_vehicle_id')).toBe(vid);
    expect(getVehiclesMap()[vid]?.config).toEqual({
      ...VEHICLE_DEFAULT_CONFIG,
      lt_unit: 'metric',
      lt_vessel_name: 'Sea Breeze',
      lt_vehicle_type: 'boat',
    });
    expect(vesselValue('lt_vessel_name')).toBe('Sea Breeze');
    expect(getPendingCreateIds()).toEqual([vid]);
    const [storedFor, password, options] = services.storeDevicePassword.mock.calls[0] ?? [];
    expect([storedFor, options]).toEqual([vid, {cacheLocally: true}]);
    expect(password).toMatch(/^[A-Za-z2-9]{8}$/);
    // Announced as the sync's own change: the push hook leaves it to the pending creation.
    expect(heard.seen.length).toBeGreaterThan(0);
    expect(heard.seen.every(Boolean)).toBe(true);
  });

  it('adds a further vessel with the defaults, leaving the active one', () => {
    const first = createLocalVehicle();
    setVesselValue('lt_unit', 'metric');
    const second = addNewVehicle('Tern');
    expect(localStorage.getItem('lt_active_vehicle_id')).toBe(first);
    expect(getVehiclesMap()[second]?.config).toEqual({...VEHICLE_DEFAULT_CONFIG, lt_vessel_name: 'Tern'});
    expect(services.storeDevicePassword.mock.calls[1]?.[2]).toEqual({cacheLocally: false});
    expect(getPendingCreateIds()).toEqual([first, second]);
    unmarkPendingCreate(first);
    expect(getPendingCreateIds()).toEqual([second]);
  });

  it('ignores facilities and unreadable lists', () => {
    localStorage.setItem(
      'lt_vehicles',
      JSON.stringify({
        m1: {id: 'm1', kind: 'facility', config: {}},
        m2: {id: 'm2', config: {kind: 'facility'}},
        v1: {},
      }),
    );
    localStorage.setItem('lt_pending_creates', '{not json');
    expect(Object.keys(getVehiclesMap())).toEqual(['v1']);
    expect(getPendingCreateIds()).toEqual([]);
    addNewVehicle();
    // The facilities stay stored beside the vessels.
    expect(Object.keys(JSON.parse(localStorage.getItem('lt_vehicles') ?? '{}'))).toEqual(
      expect.arrayContaining(['m1', 'm2', 'v1']),
    );
  });
});

describe('switching and deleting', () => {
  it('keeps the values of the vessel left and brings those of the next, defaults for empty ones', () => {
    const first = createLocalVehicle('Sea Owl');
    setVesselValue('lt_batt_low_v', '12.0');
    const second = addNewVehicle('Tern');
    localStorage.setItem(
      'lt_vehicles',
      JSON.stringify({...getVehiclesMap(), [second]: {id: second, config: {lt_vessel_name: '', lt_unit: 'metric'}}}),
    );
    switchVehicle(second);
    expect(localStorage.getItem('lt_active_vehicle_id')).toBe(second);
    expect(vesselValue('lt_vessel_name')).toBe('New Boat');
    expect(vesselValue('lt_unit')).toBe('metric');
    expect(vesselValue('lt_batt_low_v')).toBe('12.2');
    expect(services.clearDevicePasswordCacheIfNot).toHaveBeenLastCalledWith(second);
    switchVehicle(first);
    expect(readRootConfig()).toMatchObject({lt_vessel_name: 'Sea Owl', lt_batt_low_v: '12.0'});
    expect(() => switchVehicle('v_nowhere00')).toThrow('Vessel not found');
  });

  it('forgets the role of the vessel left, so the next one starts as nothing more than a monitor', () => {
    const first = createLocalVehicle();
    const second = addNewVehicle();
    localStorage.setItem('lt_my_role', 'coowner');
    localStorage.setItem('lt_is_owner', '1');
    const roles = vi.fn();
    const stop = onWindowEvent('role_updated', roles);
    switchVehicle(second);
    stop();
    expect(localStorage.getItem('lt_my_role')).toBeNull();
    expect(localStorage.getItem('lt_is_owner')).toBeNull();
    expect(roles).toHaveBeenCalledOnce();
    expect(first).not.toBe(second);
  });

  it('refuses to delete the only vessel; deleting the active one activates the first left and drops its sync base', () => {
    const first = createLocalVehicle('Sea Owl');
    expect(() => deleteVehicle(first)).toThrow('Cannot delete the last vessel.');
    const second = addNewVehicle('Tern');
    localStorage.setItem(`lt_cfg_base_${first}`, JSON.stringify({rev: 3, values: {}}));
    deleteVehicle(first);
    expect(localStorage.getItem(`lt_cfg_base_${first}`)).toBeNull();
    expect(Object.keys(getVehiclesMap())).toEqual([second]);
    expect(localStorage.getItem('lt_active_vehicle_id')).toBe(second);
    expect(vesselValue('lt_vessel_name')).toBe('Tern');
    expect(JSON.parse(localStorage.getItem('lt_deleted_vehicles') ?? '[]')).toEqual([first]);
    expect(getPendingCreateIds()).toEqual([second]);
  });
});

describe('the devices of the active vessel', () => {
  it('adds, changes and removes devices, each change announced for pushing', () => {
    const heard = announcements();
    addDevice({id: 'd1', name: 'Bilge'});
    addDevice({id: 'd2', name: 'Tank'});
    expect(updateDevice('d1', {name: 'Bilge pump', ip: '10.0.0.9'})).toBe(true);
    expect(updateDevice('nope', {name: 'x'})).toBe(false);
    expect(removeDevice('d2')).toBe(true);
    heard.stop();
    expect(getDevices()).toEqual([{id: 'd1', name: 'Bilge pump', ip: '10.0.0.9'}]);
    expect(heard.seen).toEqual([false, false, false, false]);
  });

  it('reads an unreadable list as none', () => {
    localStorage.setItem('lt_devices', '[{"id": 1}, oops');
    expect(getDevices()).toEqual([]);
    localStorage.setItem('lt_devices', '[{"id": 1}, {"id": "d"}, "x"]');
    expect(getDevices()).toEqual([{id: 'd'}]);
  });
});

describe('the device password', () => {
  it('has two upper-case letters, three lower-case, two digits and one more, with no look-alikes', () => {
    for (let i = 0; i < 200; i++) {
      const password = generateShellyPassword();
      const count = (pattern: RegExp) => (password.match(pattern) ?? []).length;
      expect(password).toHaveLength(8);
      expect(password).not.toMatch(/[IOlo01]/);
      expect(count(/[A-Z]/g)).toBeGreaterThanOrEqual(2);
      expect(count(/[a-z]/g)).toBeGreaterThanOrEqual(3);
      expect(count(/[2-9]/g)).toBeGreaterThanOrEqual(2);
    }
  });

  it('draws every character from the secure source', () => {
    const zeros = makeSecureRandom((bytes) => bytes.fill(0));
    // All draws pick the first symbol; the shuffle of zeros rotates the list.
    expect([...generateShellyPassword(zeros)].sort().join('')).toBe('22AAAaaa');
  });
});
