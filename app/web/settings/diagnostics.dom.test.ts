// The diagnostics bundle's text, its redaction of log messages, and sharing it.

import {afterEach, describe, expect, it, vi} from 'vitest';

import {INSTALL_ID_KEY} from '../alarms/presence/location_holders';
import {collectDiagnostics, localSyncSummary, shareDiagnostics} from './diagnostics';

const NOW = Date.UTC(2026, 11, 16, 12, 0, 0);

function vessel(devices: unknown[]) {
  localStorage.setItem('lt_vehicles', JSON.stringify({v_1: {id: 'v_1', config: {}}}));
  localStorage.setItem('lt_active_vehicle_id', 'v_1');
  localStorage.setItem('lt_vehicle_type', 'boat');
  localStorage.setItem('lt_devices', JSON.stringify(devices));
}

const section = (text: string, title: string) => {
  const lines = text.split('\n');
  const start = lines.indexOf(title);
  const end = lines.indexOf('', start);
  return lines.slice(start + 1, end < 0 ? undefined : end);
};

afterEach(() => {
  localStorage.clear();
  vi.unstubAllGlobals();
});

describe('collectDiagnostics', () => {
  it('opens with the title and the time, and says so when signed out', () => {
    const text = collectDiagnostics({now: NOW});
    expect(text.split('\n').slice(0, 3)).toEqual([
      'Saltwhistler — diagnostic bundle',
      'generated: 2026-12-16T12:00:00.000Z',
      '',
    ]);
    expect(section(text, '— Account —').slice(0, 2)).toEqual(['signed in: no', 'uid: (signed out)']);
    expect(section(text, '— Build —')).toEqual(
      expect.arrayContaining(['app version: 1.0.119', 'build: 53dace4', 'architecture: (not reported by this build)']),
    );
    expect(section(text, '— Vessel —')).toEqual(['id: (none)', 'type: (unset)']);
    expect(section(text, '— Cloud sync —')).toEqual(['(not collected)']);
    expect(section(text, '— Devices (0) —')).toEqual(['(none configured)']);
    expect(text.endsWith('— Event log (last 10 per device) —\n(no entries)')).toBe(true);
  });

  it('keeps one install id across bundles', () => {
    const first = section(collectDiagnostics({uid: 'ann'}), '— Account —');
    const second = section(collectDiagnostics({uid: 'ann'}), '— Account —');
    expect(first[2]).toMatch(/^install: inst_[a-z0-9]{12}$/);
    expect(second).toEqual(first);
    expect(first.slice(0, 2)).toEqual(['signed in: yes', 'uid: ann']);
  });

  it('lists each device, with a line of its set members only when it has some, and never a secret', () => {
    vessel([
      {id: 'sh_1', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge', enabled: true},
      {
        id: 'net_1',
        type: 'network_device',
        name: '',
        netVendor: 'glinet',
        netHost: '192.168.8.1',
        netProvidesGps: true,
        hubRole: false,
        netGpsKind: 'nmea',
        password: 'hunter2',
        agentToken: 'tok',
        lat: 41.2,
        enabled: false,
      },
    ]);
    // The time and the install id are fixed: the clock's "…:41.2…" or an id ending in "tok" would
    // pass for a secret.
    localStorage.setItem(INSTALL_ID_KEY, 'inst_0123456789ab');
    const text = collectDiagnostics({uid: 'ann', arch: 'x86_64', now: NOW});
    expect(section(text, '— Devices (2) —')).toEqual([
      '• Bilge — shelly_sensor / Flood Sensor [sh_1]',
      '• (unnamed) — network_device / (no role) [net_1]',
      '  netVendor=glinet netHost=192.168.8.1 netProvidesGps=true gpsKind=nmea enabled=false',
    ]);
    expect(text).not.toMatch(/hunter2|tok\b|41\.2/);
    expect(text).toContain('architecture: x86_64');
    expect(section(text, '— Vessel —')).toEqual(['id: v_1', 'type: boat']);
  });

  it('prints the first 10 log lines per device, redacted; an unreadable log counts as none', () => {
    vessel([
      {id: 'a', type: 'linktap_valve', name: 'Valve'},
      {id: 'b', type: 'shelly_sensor', name: 'Broken'},
    ]);
    const log = Array.from({length: 12}, (_, i) => ({
      ts: NOW - i * 1000,
      type: 'warning',
      message: i === 0 ? 'sent to skipper@example.com with token=abc123' : `line ${i}`,
    }));
    localStorage.setItem('lt_event_log_a', JSON.stringify(log));
    localStorage.setItem('lt_event_log_b', '{not json');
    const lines = section(collectDiagnostics({}), '— Event log (last 10 per device) —');
    expect(lines).toHaveLength(11);
    expect(lines[0]).toBe('Valve:');
    expect(lines[1]).toBe('  2026-12-16T12:00:00.000Z  warning  sent to [email] with token=[redacted]');
    expect(lines[10]).toBe('  2026-12-16T11:59:51.000Z  warning  line 9');
  });

  it('tells the cloud-sync state', () => {
    vessel([]);
    localStorage.setItem('lt_deleted_vehicles', JSON.stringify(['v_old']));
    const sync = localSyncSummary(
      {status: 'failed', vessels: [{id: 'v_2'}], partial: true, error: 'denied'},
      {status: 'ready', user: {status: 'live', errorCode: 'gap', gaps: ['invites', 'users']}},
    );
    expect(section(collectDiagnostics({sync}), '— Cloud sync —')).toEqual([
      'local vessels: 1',
      'pending creates: 0',
      'tombstones: 1',
      'active vessel tombstoned: no',
      'cloud vessel list: failed (1) partial error=denied',
      'feed: ready',
      'user topic: live error=gap gaps=invites,users',
      'active vessel cloud doc seen: no',
      'active vessel config base: no',
    ]);
    const loading = section(collectDiagnostics({sync: localSyncSummary(null, null)}), '— Cloud sync —');
    expect(loading.slice(4, 7)).toEqual(['cloud vessel list: loading', 'feed: (no feed)', 'user topic: (no feed)']);
  });
});

describe('shareDiagnostics', () => {
  it('shares through the share sheet, even when it is dismissed', async () => {
    const share = vi.fn().mockRejectedValue(new Error('AbortError'));
    vi.stubGlobal('navigator', {...navigator, share});
    expect(await shareDiagnostics('x')).toBe('shared');
    expect(share).toHaveBeenCalledWith({text: 'x'});
  });

  it.each([
    ['copied', async () => undefined],
    ['failed', async () => Promise.reject(new Error('denied'))],
  ])('without a share sheet answers %s', async (expected, writeText) => {
    vi.stubGlobal('navigator', {userAgent: 'test', clipboard: {writeText}});
    expect(await shareDiagnostics('x')).toBe(expected);
  });
});
