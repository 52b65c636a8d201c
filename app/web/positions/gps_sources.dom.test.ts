// Which sources this device runs, and the primary choice.

import {afterEach, beforeEach, describe, expect, it} from 'vitest';

import {provideRouterVessel, type VesselDevice} from '../routers/vessel_access';
import {installFakeShell} from '../testing/fake_shell';
import {memoryVessel, type TestVessel} from '../testing/routers/router_cloud';
import {localGpsSources, makePrimaryGpsSource, runsOnThisDevice} from './gps_sources';

let vessel: TestVessel;
let undo: (() => void)[];

beforeEach(() => {
  installFakeShell();
  vessel = memoryVessel('v_boat00001');
  undo = [provideRouterVessel(vessel)];
});
afterEach(() => {
  for (const step of undo.reverse()) step();
});

const devices: VesselDevice[] = [
  {id: 'ovi_gps_a', type: 'gps_source', gpsSource: 'nmea'},
  {id: 'ovi_gps_off', type: 'gps_source', gpsSource: 'nmea', enabled: false},
  {id: 'phone_inst_x', type: 'gps_source', gpsSource: 'phone'},
  {
    id: 'ovi_net_gl',
    type: 'network_device',
    name: 'Spitz',
    netVendor: 'glinet',
    netHost: '192.168.8.1',
    netPort: 80,
    netProvidesGps: true,
    netGpsPollSec: 60,
  },
  {id: 'ovi_net_cp', type: 'network_device', netVendor: 'cradlepoint', netProvidesGps: true, netManagedBy: 'hub'},
  {id: 'ovi_net_sl', type: 'network_device', netVendor: 'starlink', netProvidesGps: true},
  {id: 'ovi_gps_b', type: 'gps_source', gpsSource: 'cradlepoint', gpsPrimary: true},
];

describe('the sources this device is responsible for', () => {
  it('lists enabled sources, then routers that provide GPS and are not hub-managed, the primary first', () => {
    expect(localGpsSources(devices).map((s) => [s.id, s.gpsSource])).toEqual([
      ['ovi_gps_b', 'cradlepoint'],
      ['ovi_gps_a', 'nmea'],
      ['ovi_net_gl', 'glinet'],
    ]);
    expect(localGpsSources(devices)[2]).toMatchObject({gpsHost: '192.168.8.1', gpsPort: 80, gpsPollSec: 60});
  });

  it('runs this device’s own source only, and nothing the hub reads', () => {
    localStorage.setItem('ovi_install_id', 'inst_mine');
    expect(runsOnThisDevice({id: 'p', gpsSource: 'phone', gpsInstallId: 'inst_mine'})).toBe(true);
    expect(runsOnThisDevice({id: 'p', gpsSource: 'phone', gpsInstallId: 'inst_other'})).toBe(false);
    expect(runsOnThisDevice({id: 'n', gpsSource: 'nmea', gpsViaHub: true})).toBe(false);
    expect(runsOnThisDevice({id: 'n', gpsSource: 'nmea'})).toBe(true);
  });

  it('makes one source the only primary', () => {
    vessel.list = devices.map((d) => ({...d}));
    makePrimaryGpsSource('ovi_gps_a');
    expect(vessel.list.filter((d) => d.gpsPrimary === true).map((d) => d.id)).toEqual(['ovi_gps_a']);
  });
});
