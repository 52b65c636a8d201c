// The presence modes: the alarm table with its stored differences, the current mode, the mode
// switch arming and disarming the two watches with its sentence, the zone's clamped radius, the
// device-location holders, and the vessel-moved host raising and clearing its alarm.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {emitSettingsUpdated} from '../../base/events';
import {installAudioRecorder, tonesHere} from '../../testing/audio_recorder';
import {writeVesselLocation} from '../../vessel/location';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {readAnchorConfig, saveAnchorConfig} from '../anchor_watch/anchor_config';
import {readEventLog, watchLogId} from '../watch_alarms/event_log';
import {activeWatchAlarms, setWatchAlarm, silenceWatchAlarm, WATCH_ALARM_KINDS} from '../watch_alarms/watch_alarms';
import {addLocationHolder, hasLocationHolder, locationHolders, removeLocationHolder} from './location_holders';
import {hasPositionSource} from './position_sources';
import {
  armedSummary,
  currentPresenceMode,
  describeModeSwitch,
  isModeAlarmOn,
  readModeAlarms,
  saveModeAlarms,
  setPresenceMode,
} from './presence_modes';
import {startZoneAlarmHost} from './zone_alarm_host';
import {readLastZoneRadius, readZoneConfig, saveZoneConfig} from './zone_config';

const HOME = {lat: 50, lon: -4};
const M_PER_DEG = (6371000 * Math.PI) / 180;
const NMEA = [{id: 'ovi_gps_a', type: 'gps_source', gpsSource: 'nmea'}];

function at(metres: number, ts: number, src: 'nmea' | 'manual' = 'nmea') {
  writeVesselLocation({lat: HOME.lat + metres / M_PER_DEG, lon: HOME.lon, ts, src});
}

beforeEach(() => {
  localStorage.setItem('lt_active_vehicle_id', 'v1');
});
afterEach(() => {
  for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
});

describe('the alarm table', () => {
  it('reads {"away":{"valve":0}} as the defaults with the valve alarm off in Away only', () => {
    localStorage.setItem('lt_mode_alarms', '{"away":{"valve":0,"moved":"no","bogus":1},"sea":{"flood":0}}');
    const table = readModeAlarms();
    expect(table.away).toEqual({flood: true, battery: true, volume: true, moved: true, valve: false, drag: false});
    expect(table.aboard.valve).toBe(false);
    expect(table.anchor.drag).toBe(true);
  });

  it('stores only the differences, and the empty text without any', () => {
    const table = readModeAlarms();
    table.aboard.moved = true;
    table.anchor.flood = false;
    saveModeAlarms(table);
    expect(JSON.parse(localStorage.getItem('lt_mode_alarms') ?? '')).toEqual({aboard: {moved: 1}, anchor: {flood: 0}});
    table.aboard.moved = false;
    table.anchor.flood = true;
    saveModeAlarms(table);
    expect(localStorage.getItem('lt_mode_alarms')).toBe('');
  });

  it('sums up what each mode arms', () => {
    expect(armedSummary('away')).toBe(
      'Armed: High water · Low battery · Water volume limit · Vessel moved · Valve opened',
    );
    const none = readModeAlarms();
    none.aboard = {flood: false, battery: false, volume: false, moved: false, valve: false, drag: false};
    expect(armedSummary('aboard', none)).toBe('Nothing armed.');
  });
});

describe('the mode switch', () => {
  it('to Away arms the vessel-moved watch at 100 m the first time and disarms the anchor', () => {
    localStorage.setItem('lt_devices', JSON.stringify(NMEA));
    at(0, 1000);
    saveAnchorConfig({...HOME, radiusM: 40, armedTs: 1, src: 'nmea'});
    const result = setPresenceMode('away', 5000);
    expect(result).toEqual({mode: 'away', location: 'armed', locationRadiusM: 100, anchor: 'disarmed'});
    expect(describeModeSwitch(result, 'metric')).toBe(
      'Away. Vessel moved alarm armed at the current position — 100 m. Anchor drag alarm off.',
    );
    expect(describeModeSwitch(result, 'imperial')).toBe(
      'Away. Vessel moved alarm armed at the current position — 328 ft. Anchor drag alarm off.',
    );
    expect(readZoneConfig()).toEqual({...HOME, radiusM: 100, armedTs: 5000, src: 'nmea'});
    expect(readAnchorConfig()).toBeNull();
    expect(localStorage.getItem('lt_presence_mode')).toBe('unattended');
    expect(isModeAlarmOn('valve')).toBe(true);
  });

  it('back to Aboard disarms the zone and remembers its radius for the next Away', () => {
    localStorage.setItem('lt_devices', JSON.stringify(NMEA));
    at(0, 1000);
    saveZoneConfig({...HOME, radiusM: 250, armedTs: 1, src: 'nmea'});
    const result = setPresenceMode('aboard');
    expect(describeModeSwitch(result, 'metric')).toBe('Aboard. Vessel moved alarm off.');
    expect(readLastZoneRadius()).toBe(250);
    expect(setPresenceMode('away').locationRadiusM).toBe(250);
  });

  it('to Anchor with only a manual pin arms nothing, and says why', () => {
    at(0, 1000, 'manual');
    const result = setPresenceMode('anchor');
    expect(describeModeSwitch(result, 'metric')).toBe('Anchor. Anchor drag alarm NOT armed — it needs a live GPS fix.');
    expect(localStorage.getItem('lt_presence_mode')).toBe('anchor');
  });

  it('to Anchor with a live fix older than the watch allows arms nothing, and says why', () => {
    at(0, 1000);
    expect(describeModeSwitch(setPresenceMode('anchor', 1000 + 10 * 60000 + 1), 'metric')).toBe(
      'Anchor. Anchor drag alarm NOT armed — it needs a live GPS fix.',
    );
    expect(readAnchorConfig()).toBeNull();
  });

  it('to Anchor with a live fix arms a 30 m ring', () => {
    at(0, 1000);
    expect(describeModeSwitch(setPresenceMode('anchor', 9), 'imperial')).toBe(
      'Anchor. Anchor drag alarm armed at the current position — 98 ft; adjust it on the Anchor Watch screen.',
    );
    expect(readAnchorConfig()).toEqual({...HOME, radiusM: 30, armedTs: 9, src: 'nmea'});
  });

  it('with only a fix the watches cannot trust arms neither watch there, and says so', () => {
    localStorage.setItem('lt_devices', JSON.stringify(NMEA));
    writeVesselLocation({...HOME, ts: 1000, src: 'nmea', unreliable: true});
    expect(describeModeSwitch(setPresenceMode('away', 2000), 'metric')).toBe(
      'Away. Vessel moved alarm NOT armed — it needs a position and a GPS source.',
    );
    expect(describeModeSwitch(setPresenceMode('anchor', 2000), 'metric')).toBe(
      'Anchor. Anchor drag alarm NOT armed — it needs a live GPS fix.',
    );
    expect([readZoneConfig(), readAnchorConfig()]).toEqual([null, null]);
  });

  it('to Away without a position source still stores the mode', () => {
    at(0, 1000);
    expect(describeModeSwitch(setPresenceMode('away'), 'metric')).toBe(
      'Away. Vessel moved alarm NOT armed — it needs a position and a GPS source.',
    );
    expect(currentPresenceMode()).toBe('away');
  });

  it('reads Away from an armed zone when no mode was chosen', () => {
    expect(currentPresenceMode()).toBe('aboard');
    saveZoneConfig({...HOME, radiusM: 100, armedTs: 1, src: 'nmea'});
    expect(currentPresenceMode()).toBe('away');
  });

  it.each([
    [10, 25],
    [5000, 2000],
    [Number.NaN, 100],
  ])('stores a zone radius of %d m as %d m', (given, kept) => {
    saveZoneConfig({...HOME, radiusM: given, armedTs: 1, src: 'nmea'});
    expect(readZoneConfig()?.radiusM).toBe(kept);
  });
});

describe('this device as the position source', () => {
  it('holds for the vessel it was asked on only, and counts as a source', () => {
    expect(hasPositionSource([])).toBe(false);
    addLocationHolder('anchor');
    addLocationHolder('zone');
    expect(locationHolders()).toEqual(['anchor', 'zone']);
    expect(hasPositionSource([])).toBe(true);
    localStorage.setItem('lt_active_vehicle_id', 'v2');
    expect(hasLocationHolder('anchor')).toBe(false);
    localStorage.setItem('lt_active_vehicle_id', 'v1');
    removeLocationHolder('anchor');
    removeLocationHolder('zone');
    expect(localStorage.getItem('lt_phone_gps')).toBeNull();
  });

  const ROUTER = {id: 'ovi_net_r', type: 'network_device', netVendor: 'peplink', netProvidesGps: true};
  it.each<[string, Record<string, unknown>, boolean]>([
    ['a router that provides position', ROUTER, true],
    ['the same router, managed by the hub', {...ROUTER, netManagedBy: 'hub'}, false],
    ['a router that provides none', {...ROUTER, netProvidesGps: false}, false],
    ['a router turned off', {...ROUTER, enabled: false}, false],
  ])('counts %s as it counts for the position poller', (_name, router, counted) => {
    expect(hasPositionSource([router as VesselDevice])).toBe(counted);
  });

  it('arms the vessel-moved watch on a boat whose only GPS is its router', () => {
    localStorage.setItem('lt_devices', JSON.stringify([ROUTER]));
    writeVesselLocation({...HOME, ts: Date.now(), src: 'peplink'});
    expect(setPresenceMode('away')).toMatchObject({location: 'armed', locationRadiusM: 100});
    expect(readZoneConfig()).toMatchObject({...HOME, src: 'peplink'});
  });

  it('does not count this device’s own pseudo source as a vessel’s source', () => {
    expect(hasPositionSource([{id: 'phone_inst_x', type: 'gps_source', gpsSource: 'phone'}])).toBe(false);
    expect(hasPositionSource([{id: 'g', type: 'gps_source', gpsSource: 'nmea', enabled: false}])).toBe(false);
  });
});

describe('the vessel-moved host', () => {
  let host: ReturnType<typeof startZoneAlarmHost>;
  let notified: string[];
  const log = () => readEventLog(watchLogId('v1')).map(({type, message}) => [type, message]);

  beforeEach(() => {
    vi.useFakeTimers({now: 100000});
    installAudioRecorder();
    localStorage.setItem('lt_alarm_sound', 'beep');
    localStorage.setItem('lt_unit', 'metric');
    notified = [];
    saveZoneConfig({...HOME, radiusM: 100, armedTs: 100000, src: 'nmea'});
    host = startZoneAlarmHost({engine: {notify: (title) => void notified.push(title)}});
  });
  afterEach(() => host.stop());

  it('sounds the siren when the vessel leaves, and logs its return', () => {
    at(300, 101000);
    const message = 'Vessel is 300 m from where it was left — outside its 100 m area.';
    expect(activeWatchAlarms()).toMatchObject([{kind: 'zone', message}]);
    expect(tonesHere().map((tone) => tone.type)).toEqual(['square', 'sine']);
    expect(host.engine.activeAlarmSound).toBe('siren');
    expect(notified).toEqual(['VESSEL MOVED']);
    // Further out: the banner's row says how far now, in the vessel's unit; nothing sounds again.
    localStorage.setItem('lt_unit', 'imperial');
    const since = activeWatchAlarms()[0]?.since;
    vi.advanceTimersByTime(1000);
    at(600, 101500);
    expect(activeWatchAlarms()).toMatchObject([
      {kind: 'zone', message: 'Vessel is 1969 ft from where it was left — outside its 328 ft area.', since},
    ]);
    expect(notified).toEqual(['VESSEL MOVED']);
    localStorage.setItem('lt_unit', 'metric');
    at(10, 102000);
    expect(log()[0]).toEqual(['success', 'VESSEL MOVED: back inside its 100 m area (10 m from where it was left).']);
    expect(activeWatchAlarms()).toEqual([]);
  });

  it('while silenced logs "(silenced)" and plays nothing', () => {
    setWatchAlarm('zone', 'earlier');
    silenceWatchAlarm('zone', Date.now());
    at(300, 101000);
    expect(log()[0]).toEqual([
      'danger',
      'VESSEL MOVED (silenced): Vessel is 300 m from where it was left — outside its 100 m area.',
    ]);
    expect(tonesHere()).toEqual([]);
  });

  it('says when Away Mode ends during an alarm', () => {
    at(300, 101000);
    setPresenceMode('aboard');
    expect(log()[0]).toEqual(['info', 'Away Mode off — the vessel moved alarm is cleared.']);
    expect(host.engine.activeAlarmSound).toBeNull();
  });

  it('tells once after one fix and then silence, however often a setting changes meanwhile', () => {
    at(5, 101000);
    for (let minute = 0; minute < 240; minute++) {
      vi.advanceTimersByTime(60000);
      emitSettingsUpdated();
    }
    expect(notified).toEqual(['Away Mode: GPS feed lost']);
  });

  it('tells once when no fix came for two hours', () => {
    vi.advanceTimersByTime(121 * 60000);
    expect(notified).toEqual(['Away Mode: GPS feed lost']);
    vi.advanceTimersByTime(121 * 60000);
    expect(notified).toHaveLength(1);
  });
});
