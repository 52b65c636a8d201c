// The health check's findings from what a device answered: password, voltmeter, signal, stale
// address, firmware and where its alerts go; and a valve's mapping.

import {describe, expect, it} from 'vitest';

import {type Finding, type ScanContext, shellyFindings, valveFindings} from './health_check';

const CONTEXT: ScanContext = {
  webhookBase: 'https://api.example.test',
  webhookSecret: 'sec',
  signedIn: true,
  localDeviceHttp: true,
};
const CLOUD_URL = 'https://api.example.test/api/shelly?vid=v1&event=flood.alarm&ip=${status.wifi.sta_ip}&k=sec';
const HUB_URL = 'http://10.77.0.20:8722/api/hub/shelly?vid=v1&event=flood.alarm&ip=${status.wifi.sta_ip}&k=sec';

const hooks = (...list: [string, string[]][]) => ({hooks: list.map(([event, urls], i) => ({id: i + 1, event, urls}))});
const titles = (findings: Finding[]) => findings.map((f) => `${f.severity} ${f.title}`);
const flood = {id: 'd', role: 'Flood Sensor', localIp: '10.77.0.51'};

describe('a Shelly device’s findings', () => {
  it('names a missing password, voltmeter and stale address, each with its fix', () => {
    const findings = shellyFindings(
      {id: 'd', role: 'Low Power Sensor', localIp: '10.77.0.50', fwUpdateVersion: '1.5.0'},
      {
        info: {auth_en: false},
        status: {wifi: {sta_ip: '10.77.0.60', rssi: -50}},
        hooks: hooks(['voltmeter.change', [CLOUD_URL]]),
      },
      CONTEXT,
    );
    expect(titles(findings)).toEqual([
      'warn No local password set',
      'error Voltmeter not enabled',
      'ok Good signal (-50 dBm)',
      'warn Stored IP is stale',
      'info Firmware update available',
      'ok Cloud alerts registered',
    ]);
    expect(findings[0]?.fix).toEqual({action: 'set_password', label: 'Set vessel password'});
    expect(findings[1]?.fix?.label).toBe('Enable voltmeter (reboots device)');
    expect(findings[3]?.detail).toBe(
      'The app has 10.77.0.50 but the device is now at 10.77.0.60. It self-heals from cloud telemetry; scanning fixed it for this session.',
    );
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['mains device', {id: 'm', role: 'High Power Sensor'}, 'info Marginal signal (-68 dBm)'],
    ['flood sensor, weaker', flood, 'warn Weak signal (-71 dBm)'],
  ])('grades the signal of a %s', (_name, device, title) => {
    const rssi = device === flood ? -71 : -68;
    const findings = shellyFindings(device, {info: {auth_en: true}, status: {wifi: {rssi}}, hooks: null}, CONTEXT);
    expect(titles(findings)).toContain(title);
  });

  it('gives no signal finding for 0 or -130 dBm', () => {
    for (const rssi of [0, -130]) {
      const findings = shellyFindings(flood, {info: {}, status: {wifi: {rssi}}, hooks: null}, CONTEXT);
      expect(findings.some((f) => /signal/i.test(f.title))).toBe(false);
    }
  });

  it.each<[string, ReturnType<typeof hooks>, string[]]>([
    [
      'hooks only at an unrelated server',
      hooks(['flood.alarm', ['http://other.example.test/x']]),
      ['error Cloud alerts not registered'],
    ],
    [
      'an alarm hook but no alarm_off hook',
      hooks(['flood.alarm', [CLOUD_URL]]),
      ['warn No flood.alarm_off webhook', 'ok Cloud alerts registered'],
    ],
    [
      'a hub URL on another host only',
      hooks(['flood.alarm', [HUB_URL]], ['flood.alarm_off', [HUB_URL]]),
      ['ok Alerts registered via the hub'],
    ],
    [
      'hub and cloud URLs',
      hooks(['flood.alarm', [HUB_URL, CLOUD_URL]], ['flood.alarm_off', [CLOUD_URL]]),
      ['ok Alerts registered at the hub and the cloud'],
    ],
    [
      'URLs without the secret or the address',
      hooks(
        ['flood.alarm', ['https://api.example.test/api/shelly?event=flood.alarm&k=sec']],
        ['flood.alarm_off', ['https://api.example.test/api/shelly?event=flood.alarm_off&k=sec']],
      ),
      ['info Webhooks predate the LAN-IP tracker', 'ok Cloud alerts registered'],
    ],
  ])('wiring: %s', (_name, answer, expected) => {
    const findings = shellyFindings(flood, {info: {}, status: null, hooks: answer}, CONTEXT);
    expect(titles(findings)).toEqual(expected);
  });

  it('asks for the secret when the vessel has one and no relevant URL carries it', () => {
    const bare = 'https://api.example.test/api/shelly?event=flood.alarm&ip=1';
    const findings = shellyFindings(
      flood,
      {info: {}, status: null, hooks: hooks(['flood.alarm', [bare]], ['flood.alarm_off', [bare]])},
      CONTEXT,
    );
    expect(titles(findings)).toEqual(['error Webhooks missing the auth secret']);
    expect(findings[0]?.fix?.label).toBe('Re-register webhooks');
  });

  it('skips the cloud checks when signed out', () => {
    expect(
      titles(shellyFindings(flood, {info: {}, status: null, hooks: hooks()}, {...CONTEXT, signedIn: false})),
    ).toEqual(['info Cloud alert checks skipped']);
  });
});

describe('a valve’s findings', () => {
  it.each<[string, Record<string, unknown>, Partial<ScanContext>, string[]]>([
    [
      'unmapped, in the web app, signed out',
      {},
      {localDeviceHttp: false, signedIn: false},
      ['error Valve not fully mapped', 'info Read-only in the web app', 'info Signed out'],
    ],
    [
      'without a gateway address',
      {linktapGatewayId: 'g', linktapDeviceId: 'v'},
      {},
      ['warn Local gateway address not set'],
    ],
    [
      'with an address but no id',
      {linktapGatewayId: 'g', linktapDeviceId: 'v'},
      {gatewayIp: '10.77.0.9'},
      ['warn No local gateway ID'],
    ],
    ['fully set', {linktapGatewayId: 'g', linktapDeviceId: 'v'}, {gatewayIp: '10.77.0.9', gatewayId: 'g'}, []],
  ])('%s', (_name, device, context, expected) => {
    expect(titles(valveFindings(device, {...CONTEXT, ...context}))).toEqual(expected);
  });
});
