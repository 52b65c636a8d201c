// The routers' configuration backups with the fake cloud: a capture that changes nothing sends
// nothing, imports take only newer records, and the first panel opening seeds the cloud once.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {routerBackups} from '../../testing/fake_cloud/routes/router_backups';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {
  buildRouterBackup,
  captureRouterBackup,
  forgetOpenedBackups,
  openRouterBackups,
  readRouterBackup,
  saveRouterBackup,
  syncRouterBackups,
} from './router_backup';

const VID = 'v_boat00001';
let cloud: FakeCloud;
let options: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  forgetOpenedBackups();
  options = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
});

const posts = () => cloud.calls.filter((c) => c.method === 'POST' && c.path === '/api/routerbackup');
const apn = {mode: 'manual', apn: 'iot.example'} as never;

describe('capture', () => {
  it('reading the same APN twice posts once', async () => {
    expect(await captureRouterBackup({deviceId: 'r1', apn}, 1000, options)).not.toBeNull();
    expect(await captureRouterBackup({deviceId: 'r1', apn}, 2000, options)).toBeNull();
    expect(posts()).toHaveLength(1);
    const sent = posts()[0]?.body as {backup: string} | undefined;
    expect(JSON.parse(sent?.backup ?? '')).toMatchObject({capturedAt: 1000, apn});
  });

  it('a record with no Wi-Fi networks leaves Wi-Fi out', () => {
    expect(buildRouterBackup({deviceId: 'r1', wifi: []}, 5)).toEqual({v: 1, capturedAt: 5, deviceId: 'r1'});
  });
});

describe('import', () => {
  it('takes a newer cloud record, skips an older one and ones it cannot read', async () => {
    saveRouterBackup(buildRouterBackup({deviceId: 'r1', model: 'local'}, 2000));
    saveRouterBackup(buildRouterBackup({deviceId: 'r2', model: 'local'}, 2000));
    routerBackups(cloud).set(VID, {
      r1: JSON.stringify(buildRouterBackup({deviceId: 'r1', model: 'older'}, 1000)),
      r2: JSON.stringify(buildRouterBackup({deviceId: 'r2', model: 'newer'}, 3000)),
      r3: '{not json',
      r4: JSON.stringify({v: 1, deviceId: 'r4'}),
    });
    expect(await syncRouterBackups(options)).toBe(1);
    expect(readRouterBackup('r1')?.model).toBe('local');
    expect(readRouterBackup('r2')?.model).toBe('newer');
    expect(readRouterBackup('r4')).toBeNull();
  });

  it('the first opening imports and seeds the cloud once; later openings do neither', async () => {
    saveRouterBackup(buildRouterBackup({deviceId: 'r1', apn}, 2000));
    expect(await openRouterBackups('r1', options)).toBe(false);
    expect(posts()).toHaveLength(1);
    expect(localStorage.getItem('sh_backups_seeded')).toBe('1');
    forgetOpenedBackups();
    await openRouterBackups('r1', options);
    expect(posts()).toHaveLength(1);
    expect(cloud.calls.filter((c) => c.method === 'GET')).toHaveLength(2);
    await openRouterBackups('r1', options);
    expect(cloud.calls.filter((c) => c.method === 'GET')).toHaveLength(2);
  });
});
