// The two set-up roads against fake Gen2 devices: the hotspot road (identity, alerts armed, the
// vessel password, the Wi-Fi hand-over) and the manual road (a locked device, the Plus Uni's
// voltmeter reboot, Bluetooth off), whether a device is armed, and the record it becomes.

import {beforeEach, describe, expect, it} from 'vitest';

import {LAN_FAILURE_TEXTS} from '../../platform/fetch_errors';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeShelly} from '../../testing/fake_shelly';
import type {LanDevice} from '../../testing/virtual_lan';
import type {Waits} from '../shelly/hub_wiring';
import {REASONS} from '../shelly/report_target';
import {bindRpc} from '../shelly/shelly_rpc';
import {
  AP_HOST,
  armSensor,
  hotspotStop,
  PASSWORD_PROTECTED,
  runHotspotRoad,
  runManualRoad,
  scanNetworks,
  shellyDeviceRecord,
  UNKNOWN_ID,
  WRONG_PASSWORD,
} from './shelly_setup';
import {ARMING} from './texts';

const VESSEL_PASSWORD = 'Vp234567';
const base = {vid: 'v1', signedIn: true, tempUnit: 'f' as const};

function manualWaits(): Waits {
  let now = 0;
  return {
    now: () => now,
    sleep: async (ms) => {
      now += ms;
    },
  };
}

beforeEach(() => {
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem('sh_local_password', VESSEL_PASSWORD);
  localStorage.setItem('sh_local_password_vid', 'v1');
});

describe('arming', () => {
  it.each([
    // the vessel's webhook secret here, armed, the reason
    ['none', false, ARMING.noSecret],
    ['hook-secret', true, REASONS.noHub],
  ])('with the secret %s: armed %s, %s', async (secret, armed, reason) => {
    if (secret !== 'none') {
      localStorage.setItem('sh_webhook_secret', secret);
      localStorage.setItem('sh_webhook_secret_vid', 'v1');
    }
    const shell = installFakeShell();
    const device = new FakeShelly({id: 'shellyflood-1', hookTypes: ['flood.alarm', 'flood.alarm_off']});
    shell.lan.add('10.77.0.50', device.device);
    const arming = await armSensor(bindRpc('10.77.0.50'), 'v1', 'shellyflood-1', true);
    expect(arming).toEqual({armed, where: armed ? 'cloud' : null, reason});
    // No destination without the secret: the cloud would refuse every report.
    expect(device.hooks.length > 0).toBe(armed);
  });
});

describe('the hotspot road', () => {
  it('hands over the Wi-Fi, locks the device with the vessel password, and leaves Bluetooth on', async () => {
    localStorage.setItem('sh_webhook_secret', 'hook-secret');
    localStorage.setItem('sh_webhook_secret_vid', 'v1');
    const shell = installFakeShell();
    const device = new FakeShelly({id: 'shellyplus1pm-aa', app: 'Plus1PM', hookTypes: ['switch.on']});
    shell.lan.add(AP_HOST, device.device);
    const steps: string[] = [];
    const detected = await runHotspotRoad({...base, ssid: 'BoatNet', password: 'waves123', remember: true}, (s) =>
      steps.push(s),
    );
    expect(detected).toMatchObject({id: 'shellyplus1pm-aa', role: 'Switch'});
    expect(steps).toEqual([
      'Getting Device ID (1/3)...',
      'Setting up alerts (2/3)...',
      'Securing with vessel password…',
      'Sending Wi-Fi Credentials (3/3)...',
    ]);
    expect(device.opensWith(VESSEL_PASSWORD)).toBe(true);
    expect(device.wifi).toEqual({config: {sta: {ssid: 'BoatNet', pass: 'waves123', is_open: false, enable: true}}});
    expect(device.hooks.map((h) => h.event)).toEqual(['switch.on']);
    // Armed: its reports carry the vessel's secret, to the cloud (no hub answers here).
    expect(device.hooks[0]?.urls[0]).toMatch(/&k=hook-secret$/);
    expect(detected.arming).toEqual({armed: true, where: 'cloud', reason: REASONS.noHub});
    expect(device.bleEnabled).toBe(true);
    expect(JSON.parse(localStorage.getItem('sh_wifi_v1') ?? '{}')).toMatchObject({ssid: 'BoatNet'});
  });

  it('with a failed identity read still sends the Wi-Fi and adds the device as unknown', async () => {
    const shell = installFakeShell();
    const device = new FakeShelly({id: 'shellyflood-1'});
    const noIdentity: LanDevice = (request) => {
      if (request.body.includes('Shelly.GetDeviceInfo')) throw 'Request failed: connection reset';
      return device.device(request);
    };
    shell.lan.add(AP_HOST, noIdentity);
    const detected = await runHotspotRoad(
      {...base, signedIn: false, ssid: 'Open', password: '', remember: false},
      () => {},
    );
    expect(detected.id).toBe(UNKNOWN_ID);
    expect(device.wifi).toEqual({config: {sta: {ssid: 'Open', pass: '', is_open: true, enable: true}}});
    expect(device.hooks).toEqual([]);
    expect(localStorage.getItem('sh_wifi_v1')).toBeNull();
    const record = shellyDeviceRecord(detected, 'Flood Sensor', '');
    expect(record).toMatchObject({
      type: 'shelly_sensor',
      role: 'Flood Sensor',
      name: 'Flood Sensor',
      shellyDeviceId: UNKNOWN_ID,
      batteryPowered: true,
    });
    expect(record).not.toHaveProperty('mdnsHost');
    expect(record.id).toMatch(/^ovi_sh_[0-9a-z]{9}$/);
  });

  it('stops when the device refuses the Wi-Fi settings', async () => {
    installFakeShell();
    await expect(runHotspotRoad({...base, ssid: 'BoatNet', password: 'x', remember: false}, () => {})).rejects.toThrow(
      hotspotStop('Couldn’t reach 192.168.33.1 — no answer in 8 seconds.'),
    );
  });

  it('lists each scanned network once, strongest first', async () => {
    const shell = installFakeShell();
    shell.lan.add(AP_HOST, () => ({
      body: JSON.stringify({
        id: 1,
        result: {
          results: [
            {ssid: 'A', rssi: -80},
            {ssid: '', rssi: -10},
            {ssid: 'B', rssi: -60},
            {ssid: 'A', rssi: -50},
            {ssid: 'C'},
          ],
        },
      }),
    }));
    expect(await scanNetworks()).toEqual([
      {ssid: 'A', rssi: -50},
      {ssid: 'B', rssi: -60},
      {ssid: 'C', rssi: -100},
    ]);
  });
});

const clause = (sentence: string) => sentence.replace(/\.$/, '');

describe('the manual road', () => {
  it.each<[string, string]>([
    ['Other123', WRONG_PASSWORD],
    ['', PASSWORD_PROTECTED],
  ])('on a device locked with another password (typed "%s") stops with its sentence', async (typed, sentence) => {
    const shell = installFakeShell();
    shell.lan.add('10.77.0.50', new FakeShelly({id: 'shellyplus1pm-aa', password: 'Someone9'}).device);
    await expect(runManualRoad({...base, address: '10.77.0.50', password: typed}, () => {})).rejects.toThrow(sentence);
  });

  it.each([
    ['where nothing answers', '10.77.0.99', 'Couldn’t reach 10.77.0.99 — no answer in 8 seconds'],
    // The app's own reasons (its URL parser's, its resolver's) are not what the person reads.
    ['no device can have', '999.1.1.1', clause(LAN_FAILURE_TEXTS.notAnAddress('999.1.1.1'))],
    ['that is a name no device has', '🐙', clause(LAN_FAILURE_TEXTS.unknownName('🐙'))],
  ])('stops at an address %s, and says so in its own words', async (_, address, said) => {
    installFakeShell();
    await expect(runManualRoad({...base, address, password: ''}, () => {})).rejects.toThrow(
      `Error: ${said}. Ensure the IP is correct and on your network.`,
    );
  });

  it('reboots a new Plus Uni once for its voltmeter, waits at most 30 s, secures it and turns Bluetooth off', async () => {
    const shell = installFakeShell();
    const uni = new FakeShelly({id: 'shellyplusuni-1', app: 'PlusUni', password: 'Typed234'});
    let rebooted = false;
    shell.lan.add('10.77.0.50', (request) => {
      if (request.body.includes('Shelly.Reboot')) rebooted = true;
      // After its reboot the device stays silent while it restarts, then answers again.
      if (rebooted && request.body.includes('Shelly.GetDeviceInfo') && uni.reboots === 1 && !restarted()) {
        throw 'Request failed: connect timed out after 8000 ms';
      }
      return uni.device(request);
    });
    const waits = manualWaits();
    const restarted = () => waits.now() > 40000;
    const steps: string[] = [];
    const detected = await runManualRoad(
      {...base, signedIn: false, address: '10.77.0.50', password: 'Typed234'},
      (s) => steps.push(s),
      waits,
    );
    expect(detected.role).toBe('Low Power Sensor');
    expect(uni.reboots).toBe(2);
    expect(waits.now()).toBe(30000);
    expect(steps).toEqual([
      'Connecting to device…',
      'Checking firmware…',
      'Enabling voltmeter…',
      'Waiting for the device to restart…',
      'Device is slow to restart — continuing…',
      'Setting up alerts…',
      'Securing with vessel password…',
      'Switching Bluetooth off…',
    ]);
    expect(uni.opensWith(VESSEL_PASSWORD)).toBe(true);
    expect(uni.bleEnabled).toBe(false);
    expect(uni.hooks).toEqual([]);
    expect(detected.arming).toEqual({armed: false, where: null, reason: ARMING.signedOut});
    const record = shellyDeviceRecord(detected, 'Low Power Sensor', ' House battery ', '10.77.0.50');
    expect(record).toMatchObject({
      name: 'House battery',
      localIp: '10.77.0.50',
      mdnsHost: 'shellyplusuni-1.local',
      batteryPowered: false,
    });
  });
});
