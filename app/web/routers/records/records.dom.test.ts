// Router records: the device id, the admin sign-in kept here and in the cloud, and the check that
// moves a router between the GL.iNet and Saltwhistler OS drivers when its firmware changes.

import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {emitSettingsUpdated} from '../../base/events';
import {localStore} from '../../base/storage';
import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeAgent} from '../../testing/routers/fake_agent';
import {memoryVessel, type TestVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {forgetHubLitePort} from '../agent/agent_port';
import {credentialsKey, forgetRouterCredentials, resolveRouterCredentials, saveRouterCredentials} from './credentials';
import {detectRouterOs, FIRST_CHECK_MS, routerVendorSwitch, startRouterFirmwareWatch} from './os_detection';
import {routerDeviceId} from './router_id';

const VID = 'v_boat00001';
const ID = 'ovi_net_9483c4123456';

describe('routerDeviceId', () => {
  const fixed = () => 0.5;
  it.each([
    ['94-83-C4-12-34-56', null, 'ovi_net_9483c4123456'],
    ['94:83:c4:12:34:56', 'SERIAL0001', 'ovi_net_9483c4123456'],
    ['94:83:c4', 'WR-1234-ABCD', 'ovi_net_wr1234abcd'],
    [null, 'A'.repeat(50), `ovi_net_${'a'.repeat(40)}`],
    [null, 'AB-12', 'ovi_net_iiiiiiiii'],
    ['', '', 'ovi_net_iiiiiiiii'],
  ])('of mac %j and serial %j is %s', (mac, serial, id) => {
    expect(routerDeviceId(mac, fixed, serial)).toBe(id);
  });
});

describe('with the cloud', () => {
  let cloud: FakeCloud;
  let vessel: TestVessel;
  let restore: () => void;
  let shell: ReturnType<typeof installFakeShell>;

  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());
  beforeEach(() => {
    cloud.reset();
    forgetHubLitePort();
    shell = installFakeShell();
    vessel = memoryVessel(VID);
    restore = useFakeCloudForRouters(cloud, vessel);
  });
  afterEach(() => restore());

  describe('router credentials', () => {
    it('are kept here and in the cloud', async () => {
      expect(await saveRouterCredentials(ID, {username: 'root', password: 'goodlife'})).toBe(true);
      expect(localStore.json(credentialsKey(ID))).toEqual({username: 'root', password: 'goodlife'});
      expect(routersArea(cloud).credentials.get(`${VID}/${ID}`)).toEqual({username: 'root', password: 'goodlife'});
    });

    it('are kept here only without a vessel or a signed-in user, and never throw', async () => {
      expect(await saveRouterCredentials(ID, {username: 'root', password: 'p'}, {getIdToken: async () => null})).toBe(
        false,
      );
      expect(await saveRouterCredentials(ID, {username: 'root', password: 'p'}, {vid: ''})).toBe(false);
      expect(
        await saveRouterCredentials(ID, {username: 'root', password: 'p'}, {workerBase: 'http://127.0.0.1:9'}),
      ).toBe(false);
      expect(localStore.json(credentialsKey(ID))).toEqual({username: 'root', password: 'p'});
      expect(cloud.calls).toEqual([]);
    });

    it('are removed here when both are empty', async () => {
      await saveRouterCredentials(ID, {username: 'root', password: 'p'});
      await saveRouterCredentials(ID, {username: '', password: ''});
      expect(localStore.text(credentialsKey(ID))).toBeNull();
    });

    it("come from this device first, then from the cloud's copy, which is kept here", async () => {
      routersArea(cloud).credentials.set(`${VID}/${ID}`, {username: 'root', password: 'from-cloud'});
      expect(await resolveRouterCredentials(ID)).toEqual({username: 'root', password: 'from-cloud'});
      expect(localStore.json(credentialsKey(ID))).toEqual({username: 'root', password: 'from-cloud'});
      routersArea(cloud).credentials.clear();
      expect(await resolveRouterCredentials(ID)).toEqual({username: 'root', password: 'from-cloud'});
      expect(cloud.calls.map((c) => c.method)).toEqual(['GET']);
    });

    it("are this device's copy when the cloud has none or cannot be reached", async () => {
      localStore.setJson(credentialsKey(ID), {username: 'root', password: ''});
      expect(await resolveRouterCredentials(ID)).toEqual({username: 'root', password: ''});
      expect(await resolveRouterCredentials(ID, {workerBase: 'http://127.0.0.1:9'})).toEqual({
        username: 'root',
        password: '',
      });
      expect(await resolveRouterCredentials('ovi_net_other')).toBeNull();
    });

    it('are forgotten here and in the cloud', async () => {
      await saveRouterCredentials(ID, {username: 'root', password: 'p'});
      await forgetRouterCredentials(ID);
      expect(localStore.text(credentialsKey(ID))).toBeNull();
      expect(routersArea(cloud).credentials.size).toBe(0);
    });
  });

  describe('the router OS', () => {
    let agent: FakeAgent;
    const router = {
      id: ID,
      type: 'network_device',
      name: 'Main router',
      enabled: true,
      netVendor: 'glinet',
      netHost: '192.168.8.1',
      netAgentEnrolled: true,
    };
    beforeEach(() => {
      routersArea(cloud).mgmtKeys.set(`${VID}/${ID}`, 'mgmt-key-1');
      agent = new FakeAgent('mgmt-key-1');
      shell.lan.add('192.168.8.1:8722', agent.device);
    });

    it('is detected as Saltwhistler OS, the maker’s firmware, or unknown', async () => {
      expect(await detectRouterOs(router)).toEqual({verdict: 'vendor'});
      agent.os = {version: '1.3.0'};
      expect(await detectRouterOs(router)).toEqual({verdict: 'saltwhistler', os: {version: '1.3.0'}});
      expect(await detectRouterOs({...router, netHost: '192.168.8.99'})).toEqual({verdict: 'unknown'});
      expect(await detectRouterOs({...router, netHost: ''})).toEqual({verdict: 'unknown'});
    });

    it.each([
      [
        'glinet',
        {verdict: 'saltwhistler', os: {version: '1.3.0'}},
        {netVendor: 'saltwhistler', netFirmware: 'Saltwhistler OS 1.3.0'},
      ],
      ['saltwhistler', {verdict: 'vendor'}, {netVendor: 'glinet'}],
      ['saltwhistler', {verdict: 'saltwhistler', os: {version: '1.3.0'}}, null],
      ['glinet', {verdict: 'vendor'}, null],
      ['glinet', {verdict: 'unknown'}, null],
    ] as const)('switches a %s router on %j to %j', (netVendor, detection, change) => {
      expect(routerVendorSwitch({netVendor}, detection)).toEqual(change);
    });

    it('moves a GL.iNet router that starts answering as Saltwhistler OS, once per page life', async () => {
      vi.useFakeTimers();
      vessel.list = [router, {...router, id: 'ovi_net_hubmanaged', netManagedBy: 'hub'}];
      agent.os = {version: '1.3.0'};
      const stop = startRouterFirmwareWatch();
      await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS - 1);
      expect(agent.requests).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      await vi.waitFor(() => expect(vessel.list[0]?.netVendor).toBe('saltwhistler'));
      expect(vessel.list[0]?.netFirmware).toBe('Saltwhistler OS 1.3.0');
      const asked = () => agent.requests.filter((r) => r.path === '/api/hub/os').length;
      await vi.waitFor(() => expect(asked()).toBe(2));
      emitSettingsUpdated();
      await vi.advanceTimersByTimeAsync(1000);
      expect(asked()).toBe(2);
      stop();
    });
  });
});
