// The hub client's tests' bed for one test file: the fake cloud holding the vessel, the fake shell,
// and a hub on the virtual LAN at its loopback address that knows the owner's key, laid anew before
// each test. The bindings below are live: each test sees its own.

import {afterAll, beforeAll, beforeEach} from 'vitest';

import {resetHubLocate} from '../hub/hub_discovery';
import {FakeCloud} from './fake_cloud/server';
import {FakeHub} from './fake_hub';
import {installFakeShell} from './fake_shell';

export const VID = 'v_boat00001';
export let cloud: FakeCloud;
export let shell: ReturnType<typeof installFakeShell>;
export let hub: FakeHub;
export let opts: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};

export function layHubOnLan(): void {
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());

  beforeEach(() => {
    cloud.reset();
    resetHubLocate();
    cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
    shell = installFakeShell();
    shell.lan.selfAddresses = [];
    hub = new FakeHub({vid: VID, token: 'dtok', name: 'Hub'});
    hub.keys.set(`hk_ann_${VID}`, 'owner');
    shell.lan.add('127.0.0.1:8722', hub.device);
    opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
  });
}
