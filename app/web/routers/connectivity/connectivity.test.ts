// The connectivity rules from their sentences and numbers: signal bands, ages, samples from each
// road, headlines, the summary's provenance, the diagnostics in order and the hub's status.

import {describe, expect, it} from 'vitest';

import {routerDiagnostics} from './diagnostics';
import {hubStatus, readHubRecord} from './hub_status';
import {readOutageHistory} from './outage';
import {
  formatSpan,
  modemView,
  readRouterSample,
  routerSampleFromAgent,
  routerSampleFromHub,
  signalBand,
  signalLabel,
  wanView,
} from './router_sample';
import {routerSummary} from './router_summary';

const NOW = 1_800_000_000_000;
const MIN = 60000;
const HOUR = 60 * MIN;

describe('signal and age', () => {
  it.each([
    [-80, 'excellent'],
    [-90, 'good'],
    [-100, 'fair'],
    [-110, 'poor'],
    [-111, 'very weak'],
  ])('RSRP %d is %s', (rsrp, label) => {
    expect(signalLabel(signalBand(rsrp))).toBe(label);
  });

  it.each([
    [59 * MIN + 59000, '59 min'],
    [3 * HOUR + 10 * MIN, '3 h'],
    [47 * HOUR, '47 h'],
    [49 * HOUR, '2 d'],
  ])('%d ms reads %s', (ms, text) => {
    expect(formatSpan(ms)).toBe(text);
  });
});

describe('samples', () => {
  it('reads the cloud record, members nested in extra and numbers as texts', () => {
    expect(
      readRouterSample({
        updatedAt: NOW - 5000,
        extra: {
          ts: NOW,
          rsrp: '-97',
          sim: 'ok',
          up: '1',
          wan: 'lte',
          av: '1.4.2',
          released: '1',
          alerts: 'a, b',
          gpsFix: '0',
        },
      }),
    ).toEqual({
      ts: NOW,
      rsrp: -97,
      sim: 'ok',
      up: '1',
      wan: 'lte',
      agentVersion: '1.4.2',
      lockdownReleased: true,
      alerts: ['a', 'b'],
      gpsFix: '0',
    });
    expect(readRouterSample({ts: NOW, at: NOW})).toBeNull();
  });

  it('reads the hub’s reading of a modem and of a dish', () => {
    expect(
      routerSampleFromHub({
        state: {
          okAtMs: NOW,
          wan: {wan: 'lte', up: true},
          modem: {rsrp: -88, carrier: 'Sea', txBytes: 1048576, rxBytes: 2097151},
        },
      }),
    ).toEqual({ts: NOW, wan: 'lte', up: '1', rsrp: -88, carrier: 'Sea', dataMb: 2});
    expect(routerSampleFromHub({state: {okAtMs: NOW, dish: {outage: 'NO_SATS', latencyMs: 40}}})).toMatchObject({
      wan: 'starlink',
      up: '0',
      outage: 'NO_SATS',
      latencyMs: 40,
    });
    expect(routerSampleFromHub({state: {error: 'refused'}})).toBeNull();
  });

  it('reads an agent’s report with its time in seconds', () => {
    expect(routerSampleFromAgent({ts: 1_700_000_000, rsrp: -90}, NOW)).toEqual({ts: 1_700_000_000_000, rsrp: -90});
    expect(routerSampleFromAgent({rsrp: -90}, NOW)?.ts).toBe(NOW);
  });

  it('views the modem and the uplink', () => {
    expect(modemView({ts: 1, sim: 'LOCKED'})).toEqual({sim: 'locked', connected: null});
    expect(wanView({ts: 1, wan: 'lte'})).toEqual({wan: 'lte', up: true});
    expect(wanView({ts: 1, wan: 'satellite'})).toEqual({wan: 'none', up: false});
  });
});

describe('routerSummary', () => {
  const SIX_HOURS = 6 * HOUR;
  it('a cloud sample 3 h 10 min old is a late check-in', () => {
    const summary = routerSummary(
      {ts: NOW - (3 * HOUR + 10 * MIN), sim: 'ok', up: '1', rsrp: -85, carrier: 'Sea', mode: 'LTE'},
      NOW,
      'router',
      null,
      SIX_HOURS,
    );
    expect(summary.summary).toEqual({
      source: 'router',
      provenance: 'Late check-in — not heard from the router for 3 h',
      stale: false,
      late: true,
    });
    expect(summary.headline).toEqual({icon: '✅', title: 'Sea · LTE', detail: 'signal good (-85 dBm)', ok: true});
    expect(summary.signal).toBe('signal good (-85 dBm)');
  });

  it.each([
    [30 * 1000, 'Reported by the hub just now'],
    [59 * 1000, 'Reported by the hub just now'],
    [60 * 1000, 'Reported by the hub 1 min ago'],
    [2 * HOUR, 'Reported by the hub 2 h ago'],
  ])('a cloud sample %i ms old reads “%s”', (age, provenance) => {
    const summary = routerSummary({ts: NOW - age, sim: 'ok', up: '1'}, NOW, 'hub', null, SIX_HOURS);
    expect(summary.summary.provenance).toBe(provenance);
  });

  it('a sample older than the threshold is not connected rather than old figures', () => {
    const summary = routerSummary({ts: NOW - 7 * HOUR, sim: 'ok', up: '1'}, NOW, 'hub', null, SIX_HOURS);
    expect(summary).toMatchObject({notConnected: true, modem: null, wan: null, headline: {title: 'Not connected'}});
    expect(summary.summary.provenance).toBe('Reported by the hub 7 h ago');
  });

  it('a live reading of a dish', () => {
    const summary = routerSummary(
      null,
      NOW,
      'hub',
      {
        modem: null,
        wan: {wan: 'starlink', up: true},
        sample: {ts: NOW, wan: 'starlink', up: '1', latencyMs: 31, obstructionPct: 2},
      },
      SIX_HOURS,
    );
    expect(summary.summary.provenance).toBe('Read by the hub just now');
    expect(summary.headline).toEqual({
      icon: '✅',
      title: 'Starlink online',
      detail: 'latency 31 ms · obstruction 2%',
      ok: true,
    });
  });
});

describe('routerDiagnostics', () => {
  const titles = (...args: Parameters<typeof routerDiagnostics>) =>
    routerDiagnostics(...args).map((f) => `${f.severity}: ${f.title}`);

  it.each([
    ['4.0.2', ['warn: Firmware too old']],
    ['4.1', []],
    ['3.105', ['info: Legacy 3.x firmware']],
  ])('firmware %s', (firmware, expected) => {
    const found = titles({netFirmware: firmware}, {modem: {sim: 'ok', connected: true}});
    expect(found.filter((t) => t.includes('irmware'))).toEqual(expected);
  });

  it('a weak signal is a warning, in order after the SIM and before the uplink', () => {
    expect(
      titles(
        {netHost: '192.168.8.1'},
        {modem: {sim: 'ok', connected: true, carrier: 'Sea', rsrp: -111}, wan: {wan: 'lte', up: false}},
      ),
    ).toEqual(['ok: Cellular: Sea', 'warn: Weak cellular signal (RSRP -111 dBm — very weak)', 'warn: No WAN uplink']);
  });

  it('a refused password says only that', () => {
    expect(titles({}, {authFailed: true, unreachable: true, modem: {sim: 'missing', connected: null}})).toEqual([
      'error: Router password refused',
    ]);
  });

  it('no answer: an error without cloud reporting, a note with it and the rest goes on', () => {
    expect(routerDiagnostics({netHost: '192.168.8.1'}, {unreachable: true})).toEqual([
      {
        severity: 'error',
        title: 'Router unreachable',
        detail: "No response at 192.168.8.1. Check power and that you're on the vessel's network.",
      },
    ]);
    expect(titles({}, {unreachable: true, cloudReporting: true, modem: {sim: 'locked', connected: null}})).toEqual([
      'info: Not on the vessel’s network',
      'error: SIM locked',
    ]);
  });

  it('the position rows, and a limited scan when nothing else is said', () => {
    expect(titles({netProvidesGps: true}, {gpsHealth: {state: 'acquiring', sats: 3}})).toEqual(['info: GPS acquiring']);
    expect(titles({netProvidesGps: true, netGpsKind: 'usb'}, {gpsHealth: {state: 'off'}})).toEqual([
      'ok: USB GPS receiver',
    ]);
    expect(routerDiagnostics({netProvidesGps: true}, {gpsHealth: {state: 'off'}})[0]?.fix).toBe('Enable GPS');
    expect(titles({}, {})).toEqual(['info: Limited scan']);
  });
});

describe('hubStatus', () => {
  const TEN_MIN = 10 * MIN;
  it.each([
    ['heard 6 minutes ago, no local answer: late', NOW - 6 * MIN, false, '⏳ Late check-in — not heard for 6 min'],
    ['heard 6 minutes ago with a local answer', NOW - 6 * MIN, true, '✅ Online'],
    ['heard 2 minutes ago', NOW - 2 * MIN, false, '✅ Online — reporting to the cloud'],
    ['heard 11 minutes ago with a 10-minute threshold', NOW - 11 * MIN, false, '⚠️ Not connected'],
  ])('%s', (_name, at, local, headline) => {
    const status = hubStatus(readHubRecord({at, ver: '2.1.0'}), NOW, local, TEN_MIN);
    expect(`${status.headline?.icon} ${status.headline?.text}`).toBe(headline);
    expect(status.version).toBe('2.1.0');
  });

  it('the cloud’s last-heard time raises an older record', () => {
    expect(readHubRecord({at: NOW - HOUR}, NOW - MIN)?.at).toBe(NOW - MIN);
    expect(hubStatus(null, NOW, false, TEN_MIN).headline).toBeNull();
  });
});

describe('the outage history', () => {
  it('the uptime share, this device’s outages newest first, short ones muted', () => {
    const view = readOutageHistory(
      {
        uptime: {ovi_net_a: {uptime: 0.98765}},
        edges: [
          {device: 'ovi_net_a', state: 'up', atMs: 5},
          {device: 'ovi_net_a', state: 'down', atMs: 100, heldMs: 3 * MIN},
          {device: 'ovi_net_b', state: 'down', atMs: 300, heldMs: HOUR},
        ],
        priorEdges: [{device: 'ovi_net_a', state: 'unreadable', atMs: 200, heldMs: HOUR, ongoing: true}],
        truncated: true,
      },
      'ovi_net_a',
      10,
    );
    expect(view).toEqual({
      uptime: '98.8% up',
      outages: [
        {atMs: 200, state: 'unreadable', heldMs: HOUR, ongoing: true, short: false},
        {atMs: 100, state: 'down', heldMs: 3 * MIN, ongoing: false, short: true},
      ],
      truncated: true,
    });
    expect(readOutageHistory({}, 'ovi_net_a', 10).uptime).toBeNull();
  });
});
