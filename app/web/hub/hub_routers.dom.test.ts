// Routers the hub drives, against a hub on the virtual LAN and the fake cloud's enrolment: adding one
// (with and without GPS, with the cloud refusing its key, with an APN), its card's actions, the
// agent standing in for a missing hub, and the door the router modules reach the hub by.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {hubDoor} from '../routers/hub_door';
import {routersArea} from '../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../testing/fake_cloud/server';
import {FakeHub} from '../testing/fake_hub';
import {installFakeShell} from '../testing/fake_shell';
import {FakeAgent} from '../testing/routers/fake_agent';
import {addDevice, getDevices} from '../vessel/vehicle_manager';
import {
  addHubManagedRouter,
  apnFormOf,
  barsText,
  changeRouterAddress,
  issueRouterKey,
  readRouterApn,
  removeHubManagedRouter,
  routerHubTarget,
  setRouterApn,
  setRouterGps,
  signalBars,
  wireHubClientDoor,
} from './hub_routers';

const VID = 'v_boat00001';
const MAC = '00:11:22:33:44:55';
const ID = 'ovi_net_001122334455';
let cloud: FakeCloud;
let shell: ReturnType<typeof installFakeShell>;
let hub: FakeHub;
let opts: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};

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

const input = (changes: Partial<Parameters<typeof addHubManagedRouter>[0]> = {}) => ({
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

const routerRecord = () => getDevices().find((d) => d.id === ID);
const gpsSources = () => getDevices().filter((d) => d.type === 'gps_source');

describe('adding a router to the hub', () => {
  it('a router with no GPS is added without it, even with the box ticked', async () => {
    const steps: string[] = [];
    const result = await addHubManagedRouter(input(), (text) => steps.push(text), opts);
    expect(result).toEqual({
      ok: true,
      message: 'The hub is managing this router and reporting for it — nothing runs on the router itself.',
    });
    expect(steps).toEqual([
      'Asking the hub to sign in to the router…',
      'Issuing this router a key…',
      'Handing the router to the hub…',
    ]);
    const sent = hub.requests.filter((r) => r.path === '/api/hub/routers').map((r) => JSON.parse(r.body));
    expect(sent[1]).toEqual({
      action: 'add',
      id: ID,
      vendor: 'cradlepoint',
      name: 'IBR900',
      host: '192.168.0.1',
      gpsEnabled: false,
      enabled: true,
      username: 'admin',
      pollSecs: 300,
      password: 'pw',
      agentToken: 'dtok-1',
    });
    expect(routerRecord()).toMatchObject({
      netManagedBy: 'hub',
      netProvidesGps: false,
      netAgentEnrolled: true,
      netModel: 'IBR900',
      role: 'Connectivity',
    });
    expect(gpsSources()).toEqual([]);
  });

  it('the cloud refusing a key still adds the router, without cloud reporting', async () => {
    cloud.failNext('POST /api/hub-lite/enroll', {status: 403, body: {error: 'Only co-owners can do that.'}});
    const result = await addHubManagedRouter(input(), () => {}, opts);
    expect(result.message).toBe(
      'Added — the hub is managing it, but cloud reporting could not be set up: Only co-owners can do that.. You can retry from its settings.',
    );
    expect(routerRecord()?.netAgentEnrolled).toBe(false);
    expect(hub.routers[0]?.agentEnrolled).toBe(false);
    expect(await issueRouterKey(ID, opts)).toEqual({
      ok: true,
      text: 'Key issued and handed to the hub — the router’s status now reaches the cloud.',
    });
    expect(routerRecord()?.netAgentEnrolled).toBe(true);
  });

  it('a router with GPS gets a position source, and a refused APN says so', async () => {
    hub.reachable.set('192.168.0.1', {probe: {model: 'IBR900', mac: MAC}, gpsSupported: 'yes'});
    hub.refuseApn = 'the modem refused that APN';
    const result = await addHubManagedRouter(
      input({gps: null, name: 'Mast', apn: {mode: 'manual', apn: 'iot.example'}}),
      () => {},
      opts,
    );
    expect(result.message).toBe(
      'Added, but the APN could not be set: The hub refused: the modem refused that APN (HTTP 502). You can retry from its settings.',
    );
    expect(gpsSources()).toEqual([
      expect.objectContaining({
        name: 'Mast GPS',
        gpsSource: 'cradlepoint',
        gpsRouterId: ID,
        gpsViaHub: true,
        gpsPollSec: 120,
        gpsPrimary: true,
      }),
    ]);
  });

  it('an unreachable router is the hub’s refusal', async () => {
    const result = await addHubManagedRouter(input({host: '192.168.0.9'}), () => {}, opts);
    expect(result).toEqual({
      ok: false,
      message: 'The hub refused: the router did not answer at that address (HTTP 502)',
    });
    expect(routerRecord()).toBeUndefined();
  });
});

describe('the router card’s actions', () => {
  beforeEach(async () => {
    hub.reachable.set('192.168.0.1', {probe: {model: 'IBR900', mac: MAC}, gpsSupported: 'yes'});
    hub.reachable.set('192.168.0.2', {probe: {model: 'IBR900', mac: MAC}, gpsSupported: 'yes'});
    await addHubManagedRouter(input(), () => {}, opts);
  });

  it('a new address moves the router record and its position sources', async () => {
    expect(await changeRouterAddress(ID, ' 192.168.0.2 ', 8443, opts)).toEqual({
      ok: true,
      text: 'Address saved — the hub signed in at the new address.',
    });
    expect(routerRecord()).toMatchObject({netHost: '192.168.0.2', netPort: 8443});
    expect(gpsSources().map((s) => `${s.gpsHost}:${s.gpsPort}`)).toEqual(['192.168.0.2:8443']);
    expect((await changeRouterAddress(ID, '192.168.0.7', null, opts)).text).toBe(
      'The hub refused: the router did not answer at that address (HTTP 502)',
    );
    expect(await changeRouterAddress(ID, ' ', null, opts)).toEqual({ok: false, text: 'Enter the router address.'});
  });

  it('an APN mode the panel cannot show turns Apply off', async () => {
    hub.apn = {mode: 'custom-profile', apn: ''};
    const read = await readRouterApn(ID, opts);
    expect(read.form).toEqual({
      canApply: false,
      text: "The router's APN is set to “custom-profile”, which this panel cannot show. Change it on the router itself.",
    });
    expect(apnFormOf({mode: 'manual', apn: 'x'})).toEqual({mode: 'manual', apn: 'x', canApply: true});
    expect(await setRouterApn(ID, 'manual', ' ', opts)).toEqual({ok: false, text: 'Enter the APN name.'});
    expect((await setRouterApn(ID, 'manual', 'iot.example', opts)).text).toBe(
      'Applied — the router reports APN “iot.example”. The modem is reconnecting.',
    );
  });

  it('GPS off removes its sources; removing the router forgets everything', async () => {
    expect((await setRouterGps(ID, false, opts)).text).toBe('GPS is off — the router’s GPS device was removed.');
    expect(gpsSources()).toEqual([]);
    expect(routerRecord()?.netProvidesGps).toBe(false);
    await setRouterGps(ID, true, opts);
    expect(gpsSources()).toHaveLength(1);
    await removeHubManagedRouter(ID, opts);
    expect(getDevices().map((d) => d.id)).toEqual(['hub_fake0001']);
    expect(hub.routers).toEqual([]);
    expect(routersArea(cloud).revoked).toEqual([{vid: VID, deviceId: ID}]);
  });
});

describe('without a hub', () => {
  it('every router request goes to an enrolled GL.iNet router’s agent', async () => {
    const devices = [
      {id: 'ovi_net_glinet', netVendor: 'glinet', netHost: '192.168.8.1', netAgentEnrolled: true},
      {id: 'ovi_net_pep', netVendor: 'peplink', netHost: '192.168.0.1', netManagedBy: 'hub', netAgentEnrolled: true},
    ];
    expect(routerHubTarget(devices)).toEqual({hubLite: {deviceId: 'ovi_net_glinet', host: '192.168.8.1'}});
    expect(routerHubTarget([...devices, {id: 'hub_1', hubRole: true}])).toEqual({});
  });

  it('reaches the agent with the member key', async () => {
    localStorage.setItem('lt_devices', '[]');
    addDevice({id: 'ovi_net_glinet', netVendor: 'glinet', netHost: '192.168.8.1', netAgentEnrolled: true});
    const agent = new FakeAgent('mgmt');
    agent.memberKeys.add('k-ann');
    shell.lan.add('192.168.8.1:8722', agent.device);
    const restore = wireHubClientDoor();
    await changeRouterAddress('ovi_net_x', '192.168.0.5', null, opts).finally(restore);
    expect(agent.requests.some((r) => r.path === '/api/hub/routers')).toBe(true);
    expect(hub.requests.some((r) => r.path === '/api/hub/routers')).toBe(false);
  });
});

it('reads signal bars from RSRP', () => {
  expect([null, -80, -85, -90, -100, -110, -116].map((r) => signalBars(r))).toEqual([0, 4, 4, 3, 2, 1, 0]);
  expect(barsText(3)).toBe('▂▄▆');
});

it('gives the router modules the hub client as their door', async () => {
  const restore = wireHubClientDoor();
  try {
    expect(await hubDoor().memberKey(opts, false)).toBe('k-ann');
    expect(await hubDoor().hubManagesRouters(opts)).toBe('hub');
    expect(await hubDoor().hubDiscoversGps(opts)).toBe(true);
    hub.capabilities = [];
    expect(await hubDoor().hubManagesRouters(opts)).toBe('none');
  } finally {
    restore();
  }
});
