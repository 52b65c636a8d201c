// The router panel's readings: data use, a ping's output, firmware, a LAN move's stranded devices,
// the warnings before blocking and changing Wi-Fi, the APN read back, sensor routing and the
// backup view.

import {describe, expect, it} from 'vitest';

import {type RouterBackup, routerBackupLines, routerBackupSummary} from '../backup/router_backup';
import type {RouterClient} from '../drivers/driver';
import type {VesselDevice} from '../vessel_access';
import {
  apnReadBack,
  blockWarning,
  clientRows,
  dataPlanFields,
  firmwareProgressText,
  firmwareView,
  formatKb,
  missingDevices,
  pingResult,
  portForwardProblem,
  strandedDevices,
  topTalkerText,
  txPowerChange,
  txPowerChoices,
  usageText,
  wifiChangeWarning,
} from './readings';
import {type RoutableSensor, routeSensors, type SensorWiring} from './sensor_routing';
import {CLIENT_TEXTS, SENSOR_ROUTING_TEXTS, UPKEEP_TEXTS} from './texts';

describe('data use', () => {
  it.each([
    [512, '512 KB'],
    [1536, '1.5 MB'],
    [20 * 1024, '20 MB'],
    [2.5 * 1024 * 1024, '2.50 GB'],
    [12.34 * 1024 * 1024, '12.3 GB'],
  ])('%d KB is %s', (kb, text) => expect(formatKb(kb)).toBe(text));

  it.each([
    [null, 'No usage recorded yet this billing cycle.'],
    [{cellular: 0, wifi: 0, wired: 0}, 'No usage recorded yet this billing cycle.'],
    [{cellular: 2048, wifi: 0, wired: 0}, 'All 2.0 MB went over cellular this cycle — nothing avoided the data plan.'],
    [{cellular: 0, wifi: 1024, wired: 1024}, 'All 2.0 MB avoided the data plan this cycle.'],
    [{cellular: 1024, wifi: 2048, wired: 1024}, '3.0 MB of 4.0 MB (75%) avoided the data plan this cycle.'],
  ])('%j', (usage, text) => expect(usageText(usage)).toBe(text));

  it('names a client taking most of the traffic, with its daily rate after an hour', () => {
    const client = (mac: string, ip: string, bytes: number, since: number): RouterClient => ({
      mac,
      ip,
      online: true,
      link: '5g',
      blocked: false,
      txSession: bytes / 2,
      rxSession: bytes / 2,
      since,
    });
    const devices: VesselDevice[] = [{id: 'sh_1', name: 'Cabin TV', localIp: '192.168.8.40'}];
    const heavy = client('aa:00:00:00:00:40', '192.168.8.40', 3 * 1048576, 2 * 3600000);
    const light = client('aa:00:00:00:00:41', '192.168.8.41', 1048576, 3600000);
    expect(topTalkerText([heavy, light], devices)).toBe(
      'Cabin TV accounts for 75% of recent traffic on this network — about 36 MB a day at that rate.',
    );
    expect(topTalkerText([{...heavy, since: 60000}, light], devices)).toBe(
      'Cabin TV accounts for 75% of recent traffic on this network.',
    );
    expect(topTalkerText([heavy], devices)).toBeNull();
  });

  it('keeps a data plan in MB and its reset day in 1..28', () => {
    expect(dataPlanFields(1.5, 3.4)).toEqual({netDataLimitMb: 1536, netDataCycleDay: 3});
    expect(dataPlanFields(0, 0)).toEqual({netDataLimitMb: undefined, netDataCycleDay: undefined});
    expect(dataPlanFields(null, 31)).toEqual({netDataLimitMb: undefined, netDataCycleDay: 28});
  });
});

describe('ping', () => {
  const ok = `PING 1.1.1.1 (1.1.1.1): 56 data bytes
64 bytes from 1.1.1.1: seq=0 ttl=57 time=20.1 ms

--- 1.1.1.1 ping statistics ---
3 packets transmitted, 3 packets received, 0% packet loss
round-trip min/avg/max = 19.8/20.4/21.0 ms`;

  it.each([
    [ok, true, "The router reached 1.1.1.1 in 20 ms — the router's internet connection is working."],
    [
      '4 packets transmitted, 3 received, 25% packet loss, time 3004ms\nrtt min/avg/max/mdev = 30.1/31.6/33.0/1.1 ms',
      false,
      'The router reached 1.1.1.1 in 32 ms, but lost 25% of packets — the link is up and unreliable, which looks like everything working until it doesn’t.',
    ],
    [
      '4 packets transmitted, 2 received',
      false,
      'The router reached 1.1.1.1, but lost 50% of packets — the link is up and unreliable, which looks like everything working until it doesn’t.',
    ],
    ['64 bytes from 1.1.1.1: seq=0', true, "The router reached 1.1.1.1 — the router's internet connection is working."],
    [
      '3 packets transmitted, 0 packets received, 100% packet loss',
      false,
      'The router could not reach 1.1.1.1. Its own internet connection is down — this is not a problem with your phone or the app.',
    ],
    [
      'ping: bad address',
      false,
      'The router could not reach 1.1.1.1. Its own internet connection is down — this is not a problem with your phone or the app.',
    ],
  ])('%j', (output, passed, text) => expect(pingResult('1.1.1.1', output)).toEqual({ok: passed, text}));
});

describe('firmware', () => {
  it('says what a check found', () => {
    expect(firmwareView(null)).toEqual({title: 'Firmware', lines: ['Check the router for a newer version.']});
    expect(firmwareView({current: '4.5.16', keepsConfig: true})).toEqual({
      title: 'Firmware 4.5.16',
      lines: ['This is the newest version the vendor offers for this model.'],
    });
    expect(firmwareView({available: '4.6.0', keepsConfig: false, notes: 'Fixes.'})).toEqual({
      title: 'Firmware update available',
      lines: ['Version 4.6.0 is available (this router is on an unknown version).', UPKEEP_TEXTS.notKeep, 'Fixes.'],
    });
  });

  it.each([
    [{status: 'downloading'}, 'Downloading…'],
    [{status: 'downloading', percent: 42}, 'Downloading — 42%'],
    [
      {status: 'download-failed'},
      'Download failed — the router could not fetch the firmware. Check its internet connection.',
    ],
    [{status: 'downloaded'}, 'Downloaded, verifying…'],
    [{status: 'verified'}, 'Verified — installing. Do not power the router off.'],
    [{status: 'verify-failed'}, 'The downloaded firmware failed verification and was not installed.'],
    [{status: 'upgrading'}, 'Installing — the router will reboot on its own. Do not power it off.'],
    [{status: 'upgrade-failed'}, 'The update failed. The router should still be running its previous firmware.'],
    [
      {status: 'untrusted'},
      'STOPPED: the firmware failed GL.iNet’s signature check — it was not published by them. Nothing was installed. Do not retry until you know where that file came from.',
    ],
    [{status: 'unknown', message: 'busy'}, 'busy'],
  ] as const)('%j', (progress, text) => expect(firmwareProgressText(progress)).toBe(text));
});

describe('the network', () => {
  const devices: VesselDevice[] = [
    {id: 'ovi_net_1', type: 'network_device', name: 'Router', netHost: '192.168.8.1'},
    {id: 'sh_1', name: 'Bilge sensor', localIp: '192.168.8.50'},
    {id: 'sh_2', name: 'Deck sensor', localIp: '10.0.0.7'},
  ];

  it('lists the devices a LAN move would strand', () => {
    const from = {ip: '192.168.8.1', netmask: '255.255.255.0'};
    expect(strandedDevices(devices, 'ovi_net_1', from, {ip: '10.0.0.1', netmask: '255.255.255.0'})).toEqual([
      {name: 'Bilge sensor', ip: '192.168.8.50'},
    ]);
    expect(strandedDevices(devices, 'ovi_net_1', from, {ip: '192.168.8.2', netmask: '255.255.255.0'})).toEqual([]);
  });

  it('warns more strongly before blocking one of the vessel’s own devices', () => {
    const client = {mac: 'aa:00:00:00:00:50', ip: '192.168.8.50', online: true, link: '2g', blocked: false} as const;
    expect(blockWarning(client, devices)).toBe(CLIENT_TEXTS.ownDevice('Bilge sensor'));
    expect(blockWarning({...client, ip: '192.168.8.99'}, devices)).toBe(CLIENT_TEXTS.unknownDevice);
  });

  it('lists clients named first, then online, and the devices the router does not see', () => {
    const rows = clientRows(
      [
        {mac: 'aa:00:00:00:00:99', ip: '192.168.8.99', online: true, link: '5g', blocked: false},
        {mac: 'aa:00:00:00:00:98', ip: '192.168.8.98', online: false, link: '5g', blocked: false, name: 'Laptop'},
        {mac: 'aa:00:00:00:00:50', ip: '192.168.8.50', online: true, link: '2g', blocked: false},
      ],
      devices,
    );
    expect(rows.map((r) => r.label)).toEqual(['Bilge sensor', 'Laptop', '192.168.8.99']);
    expect(missingDevices([], devices).map((d) => d.id)).toEqual(['sh_1', 'sh_2']);
    expect(
      missingDevices(
        [{mac: 'a', ip: '192.168.8.50', online: true, link: '2g', blocked: false}],
        [...devices, {id: 'sh_9', localIp: '192.168.8.9', batteryPowered: true}],
      ).map((d) => d.id),
    ).toEqual(['sh_2']);
  });

  it('checks a port forward', () => {
    expect(portForwardProblem('192.168.8.20', '8000-8010')).toBeNull();
    expect(portForwardProblem('nas', '80')).toBe('Enter the device’s IP address on this network.');
    expect(portForwardProblem('192.168.8.20', 'http')).toBe('Enter a port number (or a range like 8000-8010).');
    expect(portForwardProblem('192.168.8.20', '70000')).toBe('Port numbers run from 1 to 65535.');
  });

  it('warns before a Wi-Fi change, leaving the app out for a guest network', () => {
    const main = {iface: 'wlan0', ssid: 'Boat', enabled: true, guest: false, hidden: false};
    expect(wifiChangeWarning(main, {name: true, password: true})).toBe(
      "⚠️ Changing this network's name and password disconnects everything using it — including this app, if you are on this Wi-Fi. You may need to rejoin.",
    );
    expect(wifiChangeWarning({...main, guest: true}, {name: false, password: true})).toBe(
      "⚠️ Changing this network's password disconnects everything using it. You may need to rejoin.",
    );
    expect(wifiChangeWarning(main, {name: false, password: false})).toBeNull();
  });

  it('reads an APN read back as another name as not applied', () => {
    expect(apnReadBack('broadband', 'broadband')).toEqual({
      ok: true,
      text: 'Applied — the router reports APN “broadband”.',
    });
    expect(apnReadBack('broadband', 'fast.t-mobile.com')).toEqual({
      ok: false,
      text: 'The router reports APN “fast.t-mobile.com”, not “broadband” — it may still be reconnecting; reload in a moment.',
    });
    expect(apnReadBack('broadband', null).ok).toBe(true);
  });
});

describe('sensor routing', () => {
  const sensors: RoutableSensor[] = [
    {id: 'sh_1', name: 'Bilge', hosts: ['192.168.8.50', 'shelly-bilge.local']},
    {id: 'sh_2', name: 'Fridge', hosts: ['192.168.8.52']},
  ];
  const wiring = (awake: string[]): SensorWiring & {pointed: string[]} => {
    const pointed: string[] = [];
    return {
      pointed,
      sensors: () => sensors,
      answers: async (host) => awake.includes(host),
      point: async (sensor, host) => {
        pointed.push(`${sensor.id}@${host}`);
      },
    };
  };

  it('routes the sensors that answer, trying each host in turn, and names the asleep one', async () => {
    const one = wiring(['shelly-bilge.local']);
    expect(await routeSensors({kind: 'router', url: 'http://192.168.8.1:8722/cgi-bin/report'}, one)).toEqual({
      ok: false,
      text: SENSOR_ROUTING_TEXTS.some(1, 1, 'Fridge'),
    });
    expect(one.pointed).toEqual(['sh_1@shelly-bilge.local']);
    expect(await routeSensors({kind: 'cloud'}, wiring(['192.168.8.50', '192.168.8.52']))).toEqual({
      ok: true,
      text: '2 sensors routed through the router.',
    });
    expect(await routeSensors({kind: 'cloud'}, wiring([]))).toEqual({
      ok: false,
      text: SENSOR_ROUTING_TEXTS.noneReachable,
    });
    expect(await routeSensors({kind: 'cloud'}, {...wiring([]), sensors: () => []})).toEqual({
      ok: false,
      text: SENSOR_ROUTING_TEXTS.noSensors,
    });
  });
});

describe('the backup view', () => {
  const record: RouterBackup = {
    v: 1,
    capturedAt: 0,
    deviceId: 'ovi_net_1',
    model: 'GL-X3000',
    firmware: '4.5.16',
    apn: {apn: 'broadband'},
    lan: {ip: '192.168.8.1', netmask: '255.255.255.0'},
    wifi: [
      {
        device: 'radio0',
        channels: [],
        encryptions: [],
        networks: [{iface: 'wlan0', ssid: 'Boat', enabled: true, guest: false, hidden: false}],
      },
      {
        device: 'radio1',
        channels: [],
        encryptions: [],
        networks: [{iface: 'wlan1', ssid: 'Boat-guest', enabled: true, guest: true, hidden: false}],
      },
    ],
    reservations: [{mac: 'aa:00:00:00:00:01', ip: '192.168.8.10'}],
    portForwards: [
      {srcPort: '80', destIp: '192.168.8.10', destPort: '80', enabled: true},
      {srcPort: '443', destIp: '192.168.8.10', destPort: '443', enabled: true},
    ],
    gps: {provides: true, kind: 'nmea'},
  };

  it('lists what was captured', () => {
    expect(routerBackupLines(record, () => 'today 09:00')).toEqual({
      captured: 'Captured today 09:00 from GL-X3000 (firmware 4.5.16).',
      lines: [
        'Cellular APN: broadband',
        'LAN address: 192.168.8.1',
        'Wi-Fi: Boat, Boat-guest (passwords included)',
        '1 DHCP reservation',
        '2 port forwards',
        'Position source: USB GPS on port 10110',
      ],
    });
    expect(routerBackupSummary(record)).toBe('APN, LAN, Wi-Fi (2), reservations (1), port forwards (2), GPS');
    expect(routerBackupSummary({v: 1, capturedAt: 0, deviceId: 'x'})).toBe('captured');
    expect(routerBackupSummary(null)).toBe('None yet');
  });
});

describe('the transmit power entered for a radio', () => {
  const cases: {entered: string; current: number | string; want: ReturnType<typeof txPowerChange>}[] = [
    {entered: '17', current: 20, want: {txpower: 17}},
    {entered: ' 9 ', current: 20, want: {txpower: 9}},
    {entered: '0', current: 20, want: {problem: 'Enter the transmit power as a whole number of dBm, such as 20.'}},
    {entered: '12.5', current: 20, want: {problem: 'Enter the transmit power as a whole number of dBm, such as 20.'}},
    {entered: 'max', current: 20, want: {problem: 'Enter the transmit power as a whole number of dBm, such as 20.'}},
    {entered: 'low', current: 'max', want: {txpower: 'low'}},
  ];
  it.each(cases)('$entered on a radio at $current', ({entered, current, want}) => {
    expect(txPowerChange(entered, current)).toEqual(want);
  });

  it('offers the four levels, and the router’s own when it reports another', () => {
    expect(txPowerChoices('high').map((c) => c.value)).toEqual(['max', 'high', 'medium', 'low']);
    expect(txPowerChoices('75%').map((c) => c.label)).toEqual(['Max', 'High', 'Medium', 'Low', '75%']);
  });
});
