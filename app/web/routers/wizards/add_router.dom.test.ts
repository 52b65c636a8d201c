// The add-router wizard's flow on the virtual LAN: finding a router with no default gateway, the
// vendors offered without a hub, and adding a GL.iNet, brand new or set up before.

import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeGlinet} from '../../testing/routers/fake_glinet';
import {memoryVessel, type TestVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from '../../testing/routers/shadows';
import {forgetGlinetSession} from '../drivers/glinet_rpc';
import {credentialsKey} from '../records/credentials';
import {provideVesselSecrets} from '../vessel_access';
import {
  addGlinetRouter,
  checkRouterFirstTime,
  findLanRouter,
  routerCandidates,
  testLanRouter,
  vendorChoices,
} from './add_router';
import {WIZARD_TEXTS} from './texts';

const VID = 'v_boat00001';
const ID = 'ovi_net_9483c4123456';

let cloud: FakeCloud;
let shell: ReturnType<typeof installFakeShell>;
let vessel: TestVessel;
let router: FakeGlinet;
let undo: (() => void)[];
let secrets: {devicePassword: string | null; wifi: {ssid: string; password: string} | null};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  forgetGlinetSession();
  shell = installFakeShell();
  vessel = memoryVessel(VID);
  router = new FakeGlinet({shadow: ADMIN_SHADOW});
  secrets = {devicePassword: 'Device-Pass-1', wifi: {ssid: 'Saltwhistler', password: 'wifi-pass-1'}};
  undo = [
    useFakeCloudForRouters(cloud, vessel),
    provideVesselSecrets({devicePassword: async () => secrets.devicePassword, savedWifi: async () => secrets.wifi}),
  ];
});
afterEach(() => {
  for (const step of undo) step();
});

describe('finding a router', () => {
  it('looks at .1 and .254 of each /24 in adapter order when there is no default gateway', async () => {
    shell.lan.gateways = [];
    shell.lan.selfAddresses = ['192.168.8.23', '10.0.0.5', '192.168.8.40'];
    expect(await routerCandidates()).toEqual(['192.168.8.1', '192.168.8.254', '10.0.0.1', '10.0.0.254']);
    shell.lan.add('10.0.0.1', router.device);
    expect(await findLanRouter()).toEqual({host: '10.0.0.1', vendor: 'glinet', label: 'GL.iNet router'});
    const probed = shell.lan.requests.map((r) => r.address);
    expect(probed).toEqual(['10.0.0.1:80']);
  });

  it('takes the default gateway first, and finds nothing where no router answers the challenge', async () => {
    shell.lan.gateways = ['192.168.1.1'];
    shell.lan.selfAddresses = ['192.168.1.20'];
    expect(await routerCandidates()).toEqual(['192.168.1.1', '192.168.1.254']);
    shell.lan.add('192.168.1.254', () => ({status: 200, body: '{"result":{"hello":1}}'}));
    expect(await findLanRouter()).toBeNull();
  });
});

describe('the vendor step', () => {
  it('leaves the hub-managed routers and Starlink out without a hub, and names why', () => {
    const choices = Object.fromEntries(vendorChoices(true, 'none').map((c) => [c.vendor, c]));
    expect(choices.starlink).toMatchObject({available: false, note: WIZARD_TEXTS.needsHub});
    expect(choices.peplink).toMatchObject({available: false, note: WIZARD_TEXTS.needsHub});
    expect(choices.glinet).toMatchObject({available: true, note: null});
    expect(choices.saltwhistler).toMatchObject({available: false, note: WIZARD_TEXTS.saltwhistler});
    const lite = Object.fromEntries(vendorChoices(false, 'lite').map((c) => [c.vendor, c]));
    expect(lite.starlink).toMatchObject({available: false, note: WIZARD_TEXTS.liteNoStarlink});
    expect(lite.cradlepoint).toMatchObject({
      available: true,
      blurb: 'Managed by this vessel’s hub — signal, data use, APN, reboots and its GPS.',
    });
    expect(lite.glinet).toMatchObject({available: false, note: WIZARD_TEXTS.glinetNeedsLan});
  });
});

describe('adding a GL.iNet', () => {
  const HOST = '192.168.8.1';
  const add = {host: HOST, port: null, name: '', password: '', providesGps: true, useWifi: true, probe: null};

  beforeEach(() => {
    shell.lan.add(HOST, router.device);
  });

  it.each([
    ['a brand-new router', () => ({initialized: false}), {ok: true, value: 'not-initialized'}],
    ['a router set up before', () => ({initialized: true}), {ok: true, value: 'initialized'}],
    // A firmware without the check: nothing to say, its sign-in is asked for as usual.
    ['a firmware without the check', null, {ok: true, value: 'unknown'}],
  ])('checks %s', async (_case, answer, outcome) => {
    if (answer) router.modules.set('ui.check_initialized', answer);
    expect(await checkRouterFirstTime(HOST, null)).toEqual(outcome);
  });

  it('sets a brand-new router up with the Device Password and the saved Wi-Fi', async () => {
    router.modules.set('ui.check_initialized', () => ({initialized: false, model: 'x3000'}));
    router.modules.set('ui.init', () => ({}));
    expect(await checkRouterFirstTime(HOST, null)).toEqual({ok: true, value: 'not-initialized'});
    const steps: string[] = [];
    const added = await addGlinetRouter({...add, firstTime: 'not-initialized'}, (s) => steps.push(s));
    expect(steps).toEqual([WIZARD_TEXTS.settingPassword]);
    expect(router.callsOf('ui.init').map((c) => c.params)).toEqual([
      {lang: 'auto', username: 'root', password: 'Device-Pass-1', ssid: 'Saltwhistler', password_wifi: 'wifi-pass-1'},
    ]);
    expect(added).toEqual({
      ok: true,
      value: {deviceId: expect.stringMatching(/^ovi_net_/), firstTimeSetUp: true, message: null},
    });
  });

  it('changes nothing on a brand-new router when the Device Password cannot be had', async () => {
    secrets.devicePassword = null;
    const added = await addGlinetRouter({...add, firstTime: 'not-initialized'}, () => {});
    expect(added).toEqual({ok: false, error: WIZARD_TEXTS.noDevicePassword});
    expect(router.calls).toEqual([]);
    expect(vessel.list).toEqual([]);
  });

  it.each(['not-initialized', 'initialized'] as const)(
    'stops at a 7-character saved Wi-Fi key before any router call (%s)',
    async (firstTime) => {
      secrets.wifi = {ssid: 'Saltwhistler', password: 'seven77'};
      const added = await addGlinetRouter({...add, password: ADMIN_PASSWORD, firstTime}, () => {});
      expect(added).toEqual({ok: false, error: 'A Wi-Fi password must be at least 8 characters.'});
      expect(shell.lan.requests).toEqual([]);
    },
  );

  it('puts a router set up before on the vessel’s Wi-Fi and records it with its sign-in', async () => {
    router.modules.set('wifi.get_config', () => ({
      res: [
        {
          device: 'radio0',
          band: '2g',
          ifaces: [
            {name: 'wlan0', ssid: 'GL-X3000-123', key: 'goodlife', enabled: true, guest: false},
            {name: 'wlan1', ssid: 'GL-Guest', enabled: true, guest: true},
          ],
        },
      ],
    }));
    router.modules.set('wifi.set_config', () => ({}));
    const steps: string[] = [];
    const added = await addGlinetRouter({...add, password: ADMIN_PASSWORD, firstTime: 'initialized'}, (s) =>
      steps.push(s),
    );
    expect(added).toEqual({ok: true, value: {deviceId: ID, firstTimeSetUp: false, message: null}});
    expect(steps).toEqual([WIZARD_TEXTS.puttingOnWifi]);
    expect(router.callsOf('wifi.set_config').map((c) => c.params)).toEqual([
      {iface_name: 'wlan0', ssid: 'Saltwhistler', key: 'wifi-pass-1'},
    ]);
    expect(localStore.json(credentialsKey(ID))).toEqual({username: 'root', password: ADMIN_PASSWORD});
    expect(routersArea(cloud).credentials.get(`${VID}/${ID}`)).toEqual({username: 'root', password: ADMIN_PASSWORD});
    expect(vessel.list).toEqual([
      {
        id: ID,
        type: 'network_device',
        role: 'Connectivity',
        name: 'GL-X3000',
        netVendor: 'glinet',
        netHost: HOST,
        netPort: 80,
        netPollSec: 300,
        netProvidesGps: true,
        netGpsPollSec: 120,
        netModel: 'GL-X3000',
        netFirmware: '4.5.16',
      },
    ]);
  });
});

describe('testing a GL.iNet', () => {
  const HOST = '192.168.8.1';
  const form = {vendor: 'glinet', host: HOST, port: null, username: '', password: ADMIN_PASSWORD, name: ''};

  beforeEach(() => {
    shell.lan.add(HOST, router.device);
  });

  it.each([
    ['no satellites', {}, '📡 No GPS signal — '],
    ['the receiver off', {'AT+QGPS?': '+QGPS: 0\r\n\r\nOK'}, '⚪ GPS is switched off — '],
    [
      'satellites but no fix',
      {'AT+QGPSGNMEA="GSV"': '+QGPSGNMEA: $GPGSV,2,1,07,01,40,083,46*7D\r\n\r\nOK'},
      '🛰️ GPS acquiring — 7 satellites in view, ',
    ],
  ])('words the router’s GPS with %s as its card does', async (_case, at, line) => {
    for (const [command, answer] of Object.entries(at)) router.at.set(command, answer);
    const tested = await testLanRouter({...form, firstTime: 'initialized'});
    expect(tested.ok).toBe(true);
    const lines = tested.ok ? tested.value.lines : [];
    expect(lines[0]).toBe('✓ Connected: GL-X3000 · firmware 4.5.16');
    expect(lines.at(-1)).toMatch(new RegExp(`^${line.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));
    expect(lines.join('\n')).not.toMatch(/no-signal|GPS: /);
  });
});
