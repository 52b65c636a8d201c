// The Devices tab's groups, kind lines, battery presets and removal with its side effects.

import {describe, expect, it} from 'vitest';

import type {VesselDevice} from '../../vessel/vehicle_manager';
import {
  deviceKindLine,
  groupDevices,
  isBatteryPowered,
  presetThresholds,
  type RemovalSteps,
  removeDeviceWithSideEffects,
  roundVolts,
} from './device_list';

const device = (id: string, fields: Record<string, unknown>): VesselDevice => ({id, ...fields});

describe('groups and rows', () => {
  it('lists a device in every group it matches, in the groups’ order', () => {
    const devices = [
      device('g', {type: 'gps_source'}),
      device('f', {type: 'shelly_sensor', role: 'Flood Sensor'}),
      device('r', {type: 'network_device'}),
      device('v', {type: 'linktap_valve', role: 'Switch'}),
    ];
    expect(groupDevices(devices).map((g) => [g.label, g.devices.map((d) => d.id)])).toEqual([
      ['Location / GPS', ['g']],
      ['Connectivity', ['r']],
      ['Fresh Water', ['v']],
      ['High Water/Flood', ['f']],
      ['Batteries', []],
      ['Shore Power', []],
      ['Environment', []],
      ['Control', ['v']],
    ]);
  });

  it.each([
    [{type: 'linktap_valve', linktapDeviceId: 'LT1'}, '🚰 LinkTap Valve · LT1'],
    [{type: 'gps_source', gpsSource: 'nmea'}, '📡 GPS Source · nmea'],
    [{type: 'network_device', netVendor: 'peplink'}, '📶 Router · peplink'],
    [{type: 'network_device', hubRole: true}, '🖥️ Hub · x'],
    [{type: 'shelly_sensor', role: 'Switch', shellyDeviceId: 'sh1'}, '🔌 Shelly Switch · sh1'],
    [{type: 'shelly_sensor', role: 'Flood Sensor'}, '⚡ Shelly Sensor · x'],
    [{type: 'camera'}, '📷 Camera · x'],
  ])('%j reads %s', (fields, line) => {
    expect(deviceKindLine(device('x', fields))).toBe(line);
  });

  it('a flood sensor that never said is battery-powered; a stored false stays false', () => {
    expect(isBatteryPowered(device('f', {role: 'Flood Sensor'}))).toBe(true);
    expect(isBatteryPowered(device('f', {role: 'Flood Sensor', batteryPowered: false}))).toBe(false);
    expect(isBatteryPowered(device('p', {role: 'Low Power Sensor'}))).toBe(false);
  });
});

describe('battery presets', () => {
  it('AGM on 24 V and custom', () => {
    expect(presetThresholds('agm', '24')).toEqual({crit: 23.6, low: 24, normal: 25.6, charge: 27.2, over: 29.4});
    expect(presetThresholds('custom', '12')).toBeNull();
    expect(roundVolts(24.44)).toBe(24.4);
  });
});

function steps(devices: VesselDevice[], refuse = false) {
  const log: string[] = [];
  let list = [...devices];
  const maybe = async (what: string) => {
    log.push(what);
    if (refuse) throw new Error('refused');
  };
  const s: RemovalSteps = {
    factoryReset: (host) => maybe(`reset ${host}`),
    routerAction: (body) => maybe(`hub ${JSON.stringify(body)}`),
    hubGpsConfigure: (body) => maybe(`hub gps ${JSON.stringify(body)}`),
    getDevices: () => list,
    updateDevice: (id, changes) => {
      log.push(`update ${id} ${JSON.stringify(changes)}`);
    },
    removeDevice: (id) => {
      log.push(`remove ${id}`);
      list = list.filter((d) => d.id !== id);
    },
    forgetGpsCredentials: (id) => {
      log.push(`forget gps ${id}`);
    },
    forgetRouterCredentials: (id) => maybe(`forget router ${id}`),
    revokeDeviceToken: (id) => maybe(`revoke ${id}`),
  };
  return {log, steps: s, list: () => list};
}

describe('removeDeviceWithSideEffects', () => {
  const router = device('net_1', {type: 'network_device', netManagedBy: 'hub'});
  const linked = device('gps_1', {type: 'gps_source', gpsRouterId: 'net_1'});
  const other = device('gps_2', {type: 'gps_source'});

  it.each([false, true])(
    'a hub-managed router takes its sources, credentials and token along (hub refuses: %s)',
    async (refuse) => {
      const {log, steps: s, list} = steps([router, linked, other], refuse);
      await removeDeviceWithSideEffects(router, false, s);
      expect(log).toEqual([
        'hub {"action":"remove","id":"net_1"}',
        'remove gps_1',
        'remove net_1',
        'forget router net_1',
        'revoke net_1',
      ]);
      expect(list().map((d) => d.id)).toEqual(['gps_2']);
    },
  );

  it('a router-read source switches the router’s GPS off; a hub-read one tells the hub', async () => {
    const plain = device('net_1', {type: 'network_device'});
    const a = steps([plain, linked]);
    await removeDeviceWithSideEffects(linked, false, a.steps);
    expect(a.log).toEqual([
      'hub {"action":"gps","id":"net_1","gpsEnabled":false}',
      'update net_1 {"netProvidesGps":false}',
      'remove gps_1',
      'forget gps gps_1',
    ]);
    const viaHub = device('gps_3', {
      type: 'gps_source',
      gpsViaHub: true,
      gpsSource: 'nmea_tcp',
      gpsHost: '10.0.0.2',
      gpsPort: 10110,
    });
    const b = steps([viaHub]);
    await removeDeviceWithSideEffects(viaHub, false, b.steps);
    expect(b.log[0]).toBe('hub gps {"kind":"nmea_tcp","host":"10.0.0.2","port":10110,"devId":"gps_3","enabled":false}');
  });

  it('factory resets a Shelly device only when asked and its address is known', async () => {
    const known = device('sh_1', {type: 'shelly_sensor', localIp: '192.168.1.50'});
    const a = steps([known]);
    await removeDeviceWithSideEffects(known, true, a.steps);
    expect(a.log).toEqual(['reset 192.168.1.50', 'remove sh_1']);
    const unknown = device('sh_2', {type: 'shelly_sensor'});
    const b = steps([unknown]);
    await removeDeviceWithSideEffects(unknown, true, b.steps);
    expect(b.log).toEqual(['remove sh_2']);
  });
});
