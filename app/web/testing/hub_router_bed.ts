// The bed of the tests of the routers the hub drives, for one test file: the hub on the LAN of
// hub_on_lan.ts, with the owner's key stored, that can reach a Cradlepoint at 192.168.0.1 (without
// GPS), and the hub's own record in the device list; laid anew before each test.

import {beforeEach} from 'vitest';

import type {HubManagedRouterInput} from '../routers/hub_door';
import {addDevice, getDevices} from '../vessel/vehicle_manager';
import {hub, layHubOnLan} from './hub_on_lan';

export const MAC = '00:11:22:33:44:55';
/** The id the router gets from its MAC. */
export const ID = 'ovi_net_001122334455';

export function layHubWithRouter(): void {
  layHubOnLan({storedKey: 'k-ann'});
  beforeEach(() => {
    hub.reachable.set('192.168.0.1', {
      probe: {model: 'IBR900', firmware: '7.2', mac: MAC},
      gpsSupported: 'no',
    });
    addDevice({id: 'hub_fake0001', hubRole: true, name: 'Hub'});
  });
}

/** The add form for the Cradlepoint, with the given changes. */
export const routerInput = (changes: Partial<HubManagedRouterInput> = {}): HubManagedRouterInput => ({
  vendor: 'cradlepoint',
  host: ' 192.168.0.1 ',
  port: null,
  username: '',
  password: 'pw',
  name: '',
  gps: true,
  apn: null,
  probed: null,
  ...changes,
});

export const routerRecord = () => getDevices().find((d) => d.id === ID);
export const gpsSources = () => getDevices().filter((d) => d.type === 'gps_source');
