// Where sensors report (the hub on the LAN or the cloud), the app's own wake-and-wire over the
// LAN, and the local events the desktop app's receiver passes on.

import {afterEach, beforeEach, describe, expect, it} from 'vitest';
import {config} from '../../base/config';

import {FakeHub} from '../../testing/fake_hub';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeShelly} from '../../testing/fake_shelly';
import {NOT_WOKEN, ONE_PER_HOOK, VERIFIED, type Waits, wakeAndWire, wakeHosts} from './hub_wiring';
import {forgetWiring, handleLocalSensorEvent, lastStatusKey, rewireAfterLocalRead} from './local_events';
import {REASONS, resetSensorReportTarget, sensorReportTarget} from './report_target';
import {provideSensorHub} from './sensor_hub';
import {bindRpc} from './shelly_rpc';
import {sensorReportUrl} from './webhooks';

const CLOUD = 'https://api.example.test';

/** Time that moves only when the code under test waits. */
function manualWaits(): Waits & {slept: number[]} {
  let now = 0;
  const slept: number[] = [];
  return {
    slept,
    now: () => now,
    sleep: async (ms) => {
      slept.push(ms);
      now += ms;
    },
  };
}

/** The hub door over a fake hub: what the hub client does, without its keys and doors. */
function hubDoor(hub: FakeHub, host = '10.77.0.20', answersAt = host) {
  let configured = 0;
  const stop = provideSensorHub({
    hubHost: () => host,
    hubPort: () => 8722,
    probe: async (at) => (at === answersAt ? hub.status() : null),
    locate: async () => null,
    configure: async (body) => {
      configured++;
      if (typeof body.shellySecret === 'string') hub.shellySecret = body.shellySecret;
      return hub.status();
    },
  });
  return {stop, configured: () => configured};
}

let stopDoor: (() => void) | null = null;
beforeEach(() => {
  resetSensorReportTarget();
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem('lt_devices', JSON.stringify([{id: 'hub_1', type: 'network_device', hubRole: true}]));
});
afterEach(() => {
  stopDoor?.();
  stopDoor = null;
});

describe('the report target', () => {
  it('is the hub when it is this vessel’s, enabled, given the secret and armed; it arms once', async () => {
    installFakeShell();
    const hub = new FakeHub({vid: 'v1'});
    const door = hubDoor(hub);
    stopDoor = door.stop;
    expect(await sensorReportTarget(CLOUD, 'sec')).toEqual({
      kind: 'hub',
      base: 'http://10.77.0.20:8722',
      reason: REASONS.hub,
    });
    expect(hub.shellySecret).toBe('sec');
    expect(localStorage.getItem('lt_hub_shelly_armed_v1')).toBe('sec');
    resetSensorReportTarget();
    await sensorReportTarget(CLOUD, 'sec');
    expect(door.configured()).toBe(1);
  });

  it.each<[string, (hub: FakeHub) => void, string, string]>([
    ['another vessel’s hub', (hub) => (hub.vid = 'v2'), 'sec', REASONS.otherVessel],
    ['a paused hub', (hub) => (hub.enabled = false), 'sec', REASONS.paused],
    ['no secret', () => {}, '', REASONS.noSecret],
  ])('keeps sensors on the cloud with %s', async (_name, change, secret, reason) => {
    installFakeShell();
    const hub = new FakeHub({vid: 'v1'});
    change(hub);
    stopDoor = hubDoor(hub).stop;
    expect(await sensorReportTarget(CLOUD, secret)).toEqual({kind: 'cloud', base: CLOUD, reason});
  });

  it('is the cloud without a hub on the vessel, or when none answers', async () => {
    installFakeShell();
    stopDoor = hubDoor(new FakeHub({vid: 'v1'}), '10.77.0.99', '10.77.0.20').stop;
    expect((await sensorReportTarget(CLOUD, 'sec')).reason).toBe(REASONS.noAnswer);
    localStorage.setItem('lt_devices', '[]');
    resetSensorReportTarget();
    expect((await sensorReportTarget(CLOUD, 'sec')).reason).toBe(REASONS.noHub);
  });
});

describe('waking and wiring from the app', () => {
  const desired = (hubBase: string) =>
    ['flood.alarm', 'flood.alarm_off'].map((event) => ({
      event,
      urls: [
        sensorReportUrl(hubBase, '/api/hub/shelly', 'v1', 'shellyflood-1', event, 's'),
        sensorReportUrl(CLOUD, '/api/shelly', 'v1', 'shellyflood-1', event, 's'),
      ],
    }));

  it('tries the device’s own address alone first, then the /24 in batches of 32', () => {
    const hosts = wakeHosts('10.77.0.77', ['10.77.0.1', '127.0.0.1', 'x', '10.77.0.5']);
    expect(hosts).toHaveLength(254);
    expect(hosts.slice(0, 3)).toEqual(['10.77.0.77', '10.77.0.1', '10.77.0.2']);
  });

  it('finds the sensor on the second pass and adds URLs one by one when a hook takes only one', async () => {
    const shell = installFakeShell();
    const sensor = new FakeShelly({id: 'shellyflood-1', asleep: true, urlCap: 1});
    sensor.wakeOnIdentify = 2;
    shell.lan.add('10.77.0.51', sensor.device);
    const waits = manualWaits();
    const progress: string[] = [];
    const result = await wakeAndWire('shellyflood-1', desired('http://10.77.0.20:8722'), {
      hosts: wakeHosts('10.77.0.51', shell.lan.selfAddresses),
      rpc: (host) => bindRpc(host),
      onProgress: (text) => progress.push(text),
      waits,
    });
    expect(result).toMatchObject({ok: true, host: '10.77.0.51', missing: [], detail: VERIFIED});
    expect(waits.slept).toEqual([1000]);
    expect(sensor.identifyCount).toBe(2);
    expect(progress).toContain(ONE_PER_HOOK);
    expect(sensor.hooks.filter((h) => h.event === 'flood.alarm')).toHaveLength(2);
    // Batches: the first pass asked every host of the /24 once, the own address first.
    const firstPass = shell.lan.requests.filter((r) => r.path === '/shelly');
    expect(firstPass[0]?.address).toBe('10.77.0.51:80');
  });

  it('gives up at the end of the window', async () => {
    installFakeShell();
    const waits = manualWaits();
    const result = await wakeAndWire('shellyflood-1', desired('http://10.77.0.20:8722'), {
      hosts: ['10.77.0.51'],
      identify: async () => false,
      rpc: (host) => bindRpc(host),
      window: 5000,
      waits,
    });
    expect(result).toMatchObject({ok: false, host: null, detail: NOT_WOKEN});
    expect(result.missing).toHaveLength(4);
  });
});

describe('a local sensor event', () => {
  function vesselWith(shelly: FakeShelly, localIp: string) {
    const shell = installFakeShell();
    localStorage.setItem(
      'lt_devices',
      JSON.stringify([
        {id: 'd1', type: 'shelly_sensor', role: 'Flood Sensor', shellyDeviceId: shelly.options.id, localIp},
      ]),
    );
    localStorage.setItem('sh_local_password', 'Pw234567');
    localStorage.setItem('sh_local_password_vid', 'v1');
    return shell;
  }
  const storedIp = () => (JSON.parse(localStorage.getItem('lt_devices') ?? '[]') as {localIp?: string}[])[0]?.localIp;

  it('from a device not on the vessel changes nothing', async () => {
    const shell = vesselWith(new FakeShelly({id: 'shellyflood-1'}), '10.77.0.51');
    await handleLocalSensorEvent({event: 'flood.alarm', vid: 'v1', device: 'shellyflood-9', ip: '10.77.0.51'});
    expect(shell.lan.requests).toHaveLength(0);
    expect(localStorage.getItem(lastStatusKey('shellyflood-9'))).toBeNull();
  });

  it('reads the status at its address, keeps it, and re-wires the app’s hooks and its report hooks', async () => {
    const sensor = new FakeShelly({id: 'shellyflood-1', password: 'Pw234567', status: {'flood:0': {alarm: true}}});
    const shell = vesselWith(sensor, '10.77.0.51');
    shell.lan.add('10.77.0.51', sensor.device);
    const heard: unknown[] = [];
    const listener = (e: Event) => heard.push((e as CustomEvent).detail);
    window.addEventListener('shelly_status', listener);
    await handleLocalSensorEvent(
      {event: 'flood.alarm', vid: 'v1', device: 'shellyflood-1', ip: '10.77.0.51'},
      () => 42,
    );
    window.removeEventListener('shelly_status', listener);
    expect(JSON.parse(localStorage.getItem(lastStatusKey('shellyflood-1')) ?? '{}')).toEqual({
      at: 42,
      status: {'flood:0': {alarm: true}},
    });
    expect(heard).toEqual([{deviceId: 'shellyflood-1', status: {'flood:0': {alarm: true}}}]);
    // Awake now, it reports where the vessel's sensors report (no hub here: the cloud) as well.
    const urls = sensor.hooks.find((h) => h.event === 'flood.alarm')?.urls ?? [];
    expect(urls.some((u) => u.includes('http://10.77.0.1:3030/api/shelly?vid=v1&device=shellyflood-1'))).toBe(true);
    expect(urls.some((u) => u.startsWith(`${config.cloudApiBase.replace(/\/+$/, '')}/api/shelly?vid=v1`))).toBe(true);
  });

  it.each<[string, string, string]>([
    ['an address outside the computer’s own networks', '192.168.9.51', 'shellyflood-1'],
    ['a host that names another device', '10.77.0.52', 'shellyplus1pm-7'],
  ])('at a new address is ignored for %s: no password sent, no address stored', async (_name, ip, answersAs) => {
    const impostor = new FakeShelly({id: answersAs});
    const shell = vesselWith(new FakeShelly({id: 'shellyflood-1'}), '10.77.0.51');
    shell.lan.add(ip, impostor.device);
    await handleLocalSensorEvent({event: 'flood.alarm', vid: 'v1', device: 'shellyflood-1', ip});
    expect(impostor.calls).toEqual([]);
    expect(storedIp()).toBe('10.77.0.51');
  });

  it('at a new address that is the device itself stores the address', async () => {
    const sensor = new FakeShelly({id: 'shellyflood-1', password: 'Pw234567'});
    const shell = vesselWith(sensor, '10.77.0.51');
    shell.lan.add('10.77.0.60', sensor.device);
    await handleLocalSensorEvent({event: 'flood.alarm', vid: 'v1', device: 'shellyflood-1', ip: '10.77.0.60'});
    expect(storedIp()).toBe('10.77.0.60');
    expect(sensor.calls[0]?.method).toBe('Shelly.GetStatus');
  });
});

describe('re-wiring after a read over the LAN', () => {
  it('wires a device once per target in a page’s life, and records the cloud base it wrote', async () => {
    forgetWiring();
    const shell = installFakeShell();
    const meter = new FakeShelly({
      id: 'shellypro3em-1',
      app: 'Pro3EM',
      hookTypes: ['em.voltage_change', 'voltage.change'],
    });
    shell.lan.add('10.77.0.50', meter.device);
    localStorage.setItem('sh_webhook_secret', 'sec');
    localStorage.setItem('sh_webhook_secret_vid', 'v1');
    const device = {
      id: 'd1',
      type: 'shelly_sensor',
      role: 'High Power Sensor',
      shellyDeviceId: 'shellypro3em-1',
      localIp: '10.77.0.50',
    };
    localStorage.setItem('lt_devices', JSON.stringify([device]));
    await rewireAfterLocalRead(device, bindRpc('10.77.0.50'));
    const calls = meter.calls.length;
    expect(meter.hooks.map((h) => h.event)).toEqual(['em.voltage_change', 'voltage.change']);
    await rewireAfterLocalRead(device, bindRpc('10.77.0.50'));
    expect(meter.calls.length).toBe(calls);
    expect(JSON.parse(localStorage.getItem('lt_devices') ?? '[]')[0].webhookCloudBase).toMatch(
      /^http:\/\/127\.0\.0\.1:\d+$/,
    );
  });

  it('records the report base of a device whose reporting a router agent owns, leaving its hooks alone', async () => {
    forgetWiring();
    const shell = installFakeShell();
    stopDoor = hubDoor(new FakeHub({vid: 'v1'})).stop;
    const agent = 'http://10.77.0.1/cgi-bin/report?event=voltage.change';
    const meter = new FakeShelly({
      id: 'shellypro3em-9',
      app: 'Pro3EM',
      hookTypes: ['em.voltage_change', 'voltage.change'],
      hooks: [{event: 'voltage.change', cid: 0, name: 'agent', enable: true, urls: [agent]}],
    });
    shell.lan.add('10.77.0.51', meter.device);
    localStorage.setItem('sh_webhook_secret', 'sec');
    localStorage.setItem('sh_webhook_secret_vid', 'v1');
    const device = {id: 'd2', type: 'shelly_sensor', role: 'High Power Sensor', shellyDeviceId: 'shellypro3em-9'};
    localStorage.setItem('lt_devices', JSON.stringify([{id: 'hub_1', type: 'network_device', hubRole: true}, device]));
    expect((await sensorReportTarget(CLOUD, 'sec')).kind).toBe('hub');
    await rewireAfterLocalRead(device, bindRpc('10.77.0.51'));
    expect(meter.hooks.map((h) => h.urls)).toEqual([[agent]]);
    const stored = JSON.parse(localStorage.getItem('lt_devices') ?? '[]')[1];
    expect(stored.webhookCloudBase).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
    // Recorded, so the page does not go back to the device on every read.
    const calls = meter.calls.length;
    await rewireAfterLocalRead(device, bindRpc('10.77.0.51'));
    expect(meter.calls.length).toBe(calls);
  });
});
