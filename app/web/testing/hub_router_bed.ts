// The bed of the tests of the routers the hub drives, for one test file: the fake cloud holding the
// vessel, the fake shell, and a hub on the virtual LAN that knows the owner's stored key and can
// reach a Cradlepoint at 192.168.0.1 (without GPS), with the hub's own record in the device list;
// laid anew before each test. The bindings below are live: each test sees its own.

import {afterAll, beforeAll, beforeEach} from 'vitest';

import type {HubManagedRouterInput} from '../routers/hub_door';
import {addDevice, getDevices} from '../vessel/vehicle_manager';
import {FakeCloud} from './fake_cloud/server';
import {FakeHub} from './fake_hub';
import {installFakeShell} from './fake_shell';

export const VID = 'v_boat00001';
export const MAC = '00:11:22:33:44:55';
/** The id the router gets from its MAC. */
export const ID = 'ovi_net_001122334455';
export let cloud: FakeCloud;
export let shell: ReturnType<typeof installFakeShell>;
export let hub: FakeHub;
export let opts: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};

export function layHubWithRouter(): void {
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());

  beforeEach(() => {
    cloud.reset();
    cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
    localStorage.setItem(`lt_hub_key_${VID}`, 'k-ann');
    shell = installFakeShell();
    hub = new FakeHub({vid: VID, token: 'dtok'});
    hub.keys.set('k-ann', 'owner');
    hub.reachable.set('192.168.0.1', {
      probe: {model: 'IBR900', firmware: '7.2', mac: MAC},
      gpsSupported: 'no',
    });
    shell.lan.add('127.0.0.1:8722', hub.device);
    addDevice({id: 'hub_fake0001', hubRole: true, name: 'Hub'});
    opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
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
