// The hub's tests' bed for one test file: the fake cloud holding the vessel, the fake shell, and a
// hub on the virtual LAN at its loopback address that knows the owner's key (the one the cloud hands
// out, or one already stored on this device), laid anew before each test. The beds of the hub's
// screens and routers lay theirs over it. The bindings below are live: each test sees its own.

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

export interface HubOnLan {
  /** The owner's key as already stored on this device; without it the hub knows the cloud's key. */
  storedKey?: string;
  name?: string;
}

export function layHubOnLan({storedKey, name = 'Hub'}: HubOnLan = {}): void {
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
    if (storedKey !== undefined) localStorage.setItem(`lt_hub_key_${VID}`, storedKey);
    hub = new FakeHub({vid: VID, token: 'dtok', name});
    hub.keys.set(storedKey ?? `hk_ann_${VID}`, 'owner');
    shell.lan.add('127.0.0.1:8722', hub.device);
    opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
  });
}
