// The Peplink and Cradlepoint drivers against fakes of their local APIs, the Starlink entry, the
// Saltwhistler OS driver over the agent's hub routes, and the registry.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeAgent} from '../../testing/routers/fake_agent';
import {FakeCradlepoint} from '../../testing/routers/fake_cradlepoint';
import {FakePeplink} from '../../testing/routers/fake_peplink';
import {memoryVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {forgetHubLitePort} from '../agent/agent_port';
import {CRADLEPOINT_TEXTS, coordinate, cradlepointDriver} from './cradlepoint';
import {capabilities} from './driver';
import {PEPLINK_TEXTS, peplinkDriver} from './peplink';
import {ROUTER_DRIVERS, routerDriver, routerNeedsPassword} from './registry';
import {SW_OS_TEXTS, saltwhistlerDriver} from './saltwhistler';
import {STARLINK_BY_HUB, starlinkDriver} from './starlink';

let shell: ReturnType<typeof installFakeShell>;
beforeEach(() => {
  shell = installFakeShell();
  forgetHubLitePort();
});

describe('Peplink', () => {
  let router: FakePeplink;
  const device = {netHost: '192.168.50.1', netPort: 80};
  beforeEach(() => {
    router = new FakePeplink();
    shell.lan.add('192.168.50.1', router.device);
  });
  const login = () => peplinkDriver.login(device, {username: '', password: 'pep-admin-1'});

  it('signs in as admin by default and sends the session cookie', async () => {
    const connection = await login();
    expect(await peplinkDriver.probe(connection)).toEqual({
      model: 'MAX BR1 Pro 5G',
      firmware: '8.4.1',
      mac: '00:1A:DD:00:00:01',
    });
    expect(JSON.parse(shell.lan.requests[0]?.body ?? '')).toEqual({username: 'admin', password: 'pep-admin-1'});
    expect(shell.lan.requests[1]?.headers).toEqual({Cookie: 'bauth=s3ss10n'});
  });

  it("reads a refused sign-in with the router's message", async () => {
    await expect(peplinkDriver.login(device, {username: 'admin', password: 'x'})).rejects.toThrow(
      'Router sign-in failed: Invalid username or password',
    );
  });

  interface SignInCase {
    name: string;
    answer: string;
    outcome: 'accepted' | 'refused' | 'not_json' | 'unexpected';
    message: string | null;
  }
  const signIns = JSON.parse(
    readFileSync(resolve(import.meta.dirname, '../../../../common/testdata/peplink_sign_in.json'), 'utf8'),
  ) as {cases: SignInCase[]};

  // The answers the hub's Peplink client is tested from too (hub/routers/router_rest_test.cpp).
  it.each(signIns.cases.map((c) => [c.name, c] as const))('reads the shared sign-in answer: %s', async (_name, c) => {
    router.loginAnswer = c.answer;
    const texts = {
      refused: c.message ?? PEPLINK_TEXTS.refused,
      not_json: PEPLINK_TEXTS.notJson,
      unexpected: PEPLINK_TEXTS.unexpected,
    } as const;
    if (c.outcome === 'accepted') {
      await expect(login()).resolves.toMatchObject({vendor: 'peplink'});
    } else {
      await expect(login()).rejects.toThrow(PEPLINK_TEXTS.signInFailed(texts[c.outcome]));
    }
  });

  it('reads the WAN, the modem and the GPS', async () => {
    const connection = await login();
    expect(await peplinkDriver.readWan?.(connection)).toEqual({wan: 'lte', up: true, ip: '100.64.2.3'});
    expect(await peplinkDriver.readModem?.(connection)).toEqual({
      sim: 'ok',
      carrier: 'Sea Mobile',
      mode: 'LTE-A',
      rssi: -63,
      rsrp: -95,
      rsrq: -12,
      sinr: 9,
      connected: true,
      ip: '100.64.2.3',
    });
    expect(await peplinkDriver.readGps?.(connection)).toEqual({lat: 43.29, lon: 5.37, acc: 12});
  });

  it('says what is missing', async () => {
    router.status.set('/api/info.location', {location: {latitude: 0, longitude: 0}});
    router.status.set('/api/status.wan.connection', {order: [1], 1: {type: 'ethernet', statusLed: 'gray'}});
    const connection = await login();
    await expect(peplinkDriver.readGps?.(connection)).rejects.toThrow(PEPLINK_TEXTS.noFix);
    await expect(peplinkDriver.readModem?.(connection)).rejects.toThrow(PEPLINK_TEXTS.noModem);
    expect(await peplinkDriver.readWan?.(connection)).toEqual({wan: 'none', up: false});
    router.status.set('/api/status.wan.connection', {order: []});
    await expect(peplinkDriver.readWan?.(connection)).rejects.toThrow(PEPLINK_TEXTS.noWan);
  });
});

describe('Cradlepoint', () => {
  let router: FakeCradlepoint;
  const device = {netHost: '192.168.0.1'};
  beforeEach(() => {
    router = new FakeCradlepoint();
    shell.lan.add('192.168.0.1', router.device);
  });
  const login = () => cradlepointDriver.login(device, {username: '', password: 'cp-admin-1'});

  interface PositionCase {
    name: string;
    payload: unknown;
    fix: {lat: number; lon: number; acc?: number; unreliable?: true} | null;
  }
  const positions = JSON.parse(
    readFileSync(resolve(import.meta.dirname, '../../../../common/testdata/cradlepoint_position.json'), 'utf8'),
  ) as {cases: PositionCase[]};

  // The payloads the hub's reader is tested from too (hub/position/router_position_test.cpp).
  it.each(positions.cases.map((c) => [c.name, c] as const))('reads the shared GPS payload: %s', async (_name, c) => {
    router.tree.set('/api/status/gps', c.payload);
    const connection = await login();
    if (c.fix === null) {
      await expect(cradlepointDriver.readGps?.(connection)).rejects.toThrow(CRADLEPOINT_TEXTS.noFix);
      return;
    }
    const fix = await cradlepointDriver.readGps?.(connection);
    expect(fix?.lat).toBeCloseTo(c.fix.lat, 9);
    expect(fix?.lon).toBeCloseTo(c.fix.lon, 9);
    expect(fix?.acc).toBe(c.fix.acc);
    expect(fix?.unreliable).toBe(c.fix.unreliable);
  });

  it('signs in with HTTP Basic and reads identity, WAN and modem', async () => {
    const connection = await login();
    expect(await cradlepointDriver.probe(connection)).toEqual({
      model: 'IBR900-600M',
      firmware: '7.24.30',
      mac: '00:30:44:00:00:02',
    });
    expect(await cradlepointDriver.readWan?.(connection)).toEqual({wan: 'lte', up: true, ip: '100.70.1.9'});
    expect(await cradlepointDriver.readModem?.(connection)).toEqual({
      sim: 'ok',
      carrier: 'Sea Mobile',
      mode: 'LTE',
      rssi: -71,
      rsrp: -101,
      rsrq: -13,
      sinr: 4.5,
      connected: true,
      ip: '100.70.1.9',
      txBytes: 1000,
      rxBytes: 5000,
    });
  });

  it('says a refused password is the admin password', async () => {
    await expect(cradlepointDriver.login(device, {username: 'admin', password: 'x'})).rejects.toThrow(
      CRADLEPOINT_TEXTS.signInRejected,
    );
  });

  it('reads degrees, minutes and seconds', async () => {
    const fix = await cradlepointDriver.readGps?.(await login());
    expect(fix).toMatchObject({lat: -33.5, acc: 5});
    expect(fix?.lon).toBeCloseTo(151.21, 9);
    expect(coordinate({degree: -33, minute: 30, second: 0})).toBe(-33.5);
    expect(coordinate({degree: 0, minute: -30, second: 0})).toBe(0.5);
    expect(coordinate('12.5')).toBe(12.5);
  });

  it('says when there is no fix and no modem', async () => {
    router.tree.set('/api/status/gps', {fix: {}});
    router.tree.set('/api/status/wan/devices', {'ethernet-wan': {status: {connection_state: 'connected'}}});
    const connection = await login();
    await expect(cradlepointDriver.readGps?.(connection)).rejects.toThrow(CRADLEPOINT_TEXTS.noFix);
    await expect(cradlepointDriver.readModem?.(connection)).rejects.toThrow(CRADLEPOINT_TEXTS.noModem);
    expect(await cradlepointDriver.readWan?.(connection)).toEqual({wan: 'wired', up: true});
  });
});

describe('Starlink', () => {
  it('is read by the hub only', async () => {
    await expect(starlinkDriver.login({}, {username: '', password: ''})).rejects.toThrow(STARLINK_BY_HUB);
    expect(starlinkDriver.meta).toMatchObject({transport: 'hub', defaultPort: 9200, needsCreds: false});
  });
});

describe('Saltwhistler OS', () => {
  let cloud: FakeCloud;
  let agent: FakeAgent;
  let restore: () => void;
  const device = {id: 'ovi_net_9483c4123456', netVendor: 'saltwhistler', netHost: '192.168.8.1'};
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());
  beforeEach(() => {
    cloud.reset();
    routersArea(cloud).mgmtKeys.set(`v_boat00001/${device.id}`, 'mgmt-key-1');
    agent = new FakeAgent('mgmt-key-1');
    agent.os = {version: '1.3.0', profile: 'hub-lite'};
    shell.lan.add('192.168.8.1:8722', agent.device);
    restore = useFakeCloudForRouters(cloud, memoryVessel('v_boat00001'));
  });
  afterEach(() => restore());

  const login = () => saltwhistlerDriver.login(device, {username: '', password: ''});

  it('signs in through /api/hub/os and probes its firmware and serial', async () => {
    expect(await saltwhistlerDriver.probe(await login())).toEqual({
      firmware: 'Saltwhistler OS 1.3.0',
      serial: '9483c4123456',
    });
  });

  it('reads the WAN, and turns a route it does not offer into the update advice', async () => {
    agent.routes.set('GET /net/wan', () => ({wan: 'satellite', up: 'yes', ip: '10.1.1.1'}));
    const connection = await login();
    expect(await saltwhistlerDriver.readWan?.(connection)).toEqual({wan: 'none', up: false, ip: '10.1.1.1'});
    await expect(saltwhistlerDriver.readLan?.(connection)).rejects.toThrow(SW_OS_TEXTS.notOffered);
    await expect(saltwhistlerDriver.upgradeFirmware?.(connection, false)).rejects.toThrow(SW_OS_TEXTS.alwaysKeeps);
  });

  it('is not Saltwhistler OS when the router runs the maker’s firmware', async () => {
    agent.os = null;
    await expect(login()).rejects.toThrow(SW_OS_TEXTS.notOffered);
  });

  it('changes the admin password on the LAN only', async () => {
    agent.routes.set('POST /net/admin-password', () => ({ok: true}));
    const connection = await login();
    await saltwhistlerDriver.setAdminPassword?.(connection, 'old-pass-1', 'new-pass-22');
    const sent = agent.requests.find((r) => r.path === '/api/hub/net/admin-password');
    expect(JSON.parse(sent?.body ?? '')).toEqual({current: 'old-pass-1', next: 'new-pass-22'});
    shell.lan.remove('192.168.8.1:8722');
    await expect(saltwhistlerDriver.setAdminPassword?.(connection, 'a', 'b')).rejects.toThrow(
      SW_OS_TEXTS.adminPasswordLanOnly,
    );
  });
});

describe('the registry', () => {
  it('holds the five vendors with their flags', () => {
    expect(Object.keys(ROUTER_DRIVERS)).toEqual(['glinet', 'peplink', 'cradlepoint', 'starlink', 'saltwhistler']);
    expect(routerDriver('peplink')?.caps).toEqual(capabilities(['gps', 'modemStatus', 'wanStatus']));
    expect(Object.values(routerDriver('glinet')?.caps ?? {}).every(Boolean)).toBe(true);
    expect(routerDriver('saltwhistler')?.meta.defaultPort).toBe(8722);
    expect(routerDriver('toString')).toBeNull();
    expect(routerDriver(undefined)).toBeNull();
  });

  it('tells when a password is still needed', () => {
    expect(routerNeedsPassword(routerDriver('glinet'), {username: 'root', password: ''})).toBe(true);
    expect(routerNeedsPassword(routerDriver('glinet'), {username: 'root', password: 'p'})).toBe(false);
    expect(routerNeedsPassword(routerDriver('saltwhistler'), null)).toBe(false);
  });
});
