// Running a router action and the password prompt: the user signed in as is the saved one, else
// the driver's own (admin for a Peplink, root for a GL.iNet), never root for every router.

import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakePeplink} from '../../testing/routers/fake_peplink';
import {memoryVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {credentialsKey} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import {PANEL_TEXTS} from './texts';
import {verifyAndSavePassword, withRouter} from './with_router';

const VID = 'v_boat00001';
const PEPLINK: VesselDevice = {
  id: 'ovi_net_001add000001',
  type: 'network_device',
  netVendor: 'peplink',
  netHost: '192.168.50.1',
  netPort: 80,
};

let cloud: FakeCloud;
let peplink: FakePeplink;
let restore: () => void;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  restore = useFakeCloudForRouters(cloud, memoryVessel(VID, [PEPLINK]));
  peplink = new FakePeplink();
  installFakeShell().lan.add('192.168.50.1', peplink.device);
});
afterEach(() => restore());

describe('the password prompt', () => {
  it('signs a Peplink in as admin and keeps that user, not root', async () => {
    expect(await verifyAndSavePassword(PEPLINK, peplink.password)).toEqual({ok: true, text: PANEL_TEXTS.verifiedSaved});
    expect(localStore.json(credentialsKey(PEPLINK.id))).toEqual({username: 'admin', password: peplink.password});
    expect(routersArea(cloud).credentials.get(`${VID}/${PEPLINK.id}`)).toEqual({
      username: 'admin',
      password: peplink.password,
    });
  });

  it('keeps the saved user, and keeps nothing the router refused', async () => {
    peplink.username = 'skipper';
    localStore.setJson(credentialsKey(PEPLINK.id), {username: 'skipper', password: 'old-one'});
    expect(await verifyAndSavePassword(PEPLINK, 'wrong')).toEqual({
      ok: false,
      text: 'Router sign-in failed: Invalid username or password',
    });
    expect(localStore.json(credentialsKey(PEPLINK.id))).toEqual({username: 'skipper', password: 'old-one'});
    expect((await verifyAndSavePassword(PEPLINK, peplink.password)).ok).toBe(true);
    expect(localStore.json(credentialsKey(PEPLINK.id))).toEqual({username: 'skipper', password: peplink.password});
  });
});

describe('an action on the router', () => {
  it('asks for the password when there is none, or when the router refuses it', async () => {
    expect(await withRouter(PEPLINK, async () => 'read')).toEqual({
      ok: false,
      text: PANEL_TEXTS.passwordNeeded,
      askPassword: true,
    });
    localStore.setJson(credentialsKey(PEPLINK.id), {username: '', password: 'stale'});
    expect(await withRouter(PEPLINK, async () => 'read')).toMatchObject({ok: false, askPassword: true});
    localStore.setJson(credentialsKey(PEPLINK.id), {username: '', password: peplink.password});
    expect(await withRouter(PEPLINK, async ({driver, connection}) => (await driver.probe(connection)).model)).toEqual({
      ok: true,
      value: 'MAX BR1 Pro 5G',
    });
    expect(await withRouter({...PEPLINK, netVendor: 'teltonika'}, async () => 1)).toEqual({
      ok: false,
      text: PANEL_TEXTS.noDriver,
      askPassword: false,
    });
  });
});
