// Which sources this device runs, the primary choice, and removing a source (the hub told first).

import {afterEach, beforeEach, describe, expect, it} from 'vitest';

import {type HubGpsBody, provideHubDoor} from '../routers/hub_door';
import {provideRouterVessel, type VesselDevice} from '../routers/vessel_access';
import {installFakeShell} from '../testing/fake_shell';
import {memoryVessel, type TestVessel} from '../testing/routers/router_cloud';
import {readGpsCredentials, storeGpsCredentials} from './gps_credentials';
import {localGpsSources, makePrimaryGpsSource, runsOnThisDevice} from './gps_sources';
import {removeGpsSource} from './hand_to_hub';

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

describe('removing a source', () => {
  it('switches a hub-read source off on the hub, then removes the record and its sign-in', async () => {
    const told: HubGpsBody[] = [];
    undo.push(
      provideHubDoor({
        hubGpsConfigure: async (body) => {
          told.push(body);
          throw new Error('the hub is away');
        },
      }),
    );
    vessel.list = [
      {id: 'ovi_gps_b', type: 'gps_source', gpsSource: 'cradlepoint', gpsHost: '192.168.0.1', gpsViaHub: true},
    ];
    storeGpsCredentials('ovi_gps_b', {username: 'admin', password: 'x'});
    await removeGpsSource({...(vessel.list[0] as VesselDevice), gpsSource: 'cradlepoint'});
    expect(told).toEqual([{kind: 'cradlepoint', host: '192.168.0.1', port: 443, devId: 'ovi_gps_b', enabled: false}]);
    expect(vessel.list).toEqual([]);
    expect(readGpsCredentials('ovi_gps_b')).toEqual({username: '', password: ''});
  });
});
