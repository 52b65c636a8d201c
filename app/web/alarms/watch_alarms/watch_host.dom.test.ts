// The position watches' hosts over their shared skeleton: a new vessel position reaches the anchor
// and vessel-moved watches by its own event (written here, or brought by the cloud's copy of the
// vessel), never by the announcement of settings; a change of settings judges no position again;
// silencing a watch's alarm stops its latched siren; a stopped host hears nothing.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {emitSettingsUpdated, onWindowEvent, type VesselLocation} from '../../base/events';
import {installAudioRecorder} from '../../testing/audio_recorder';
import {applyCloudVehicleConfig} from '../../vessel/apply';
import {readRootConfig} from '../../vessel/config_keys';
import {VESSEL_LOCATION_KEY, writeVesselLocation} from '../../vessel/location';
import {startAnchorAlarmHost} from '../anchor_watch/anchor_alarm_host';
import {saveAnchorConfig} from '../anchor_watch/anchor_config';
import {startZoneAlarmHost} from '../presence/zone_alarm_host';
import {saveZoneConfig} from '../presence/zone_config';
import {
  activeWatchAlarms,
  setWatchAlarm,
  silenceWatchAlarm,
  WATCH_ALARM_KINDS,
  type WatchAlarmKind,
} from './watch_alarms';
import type {WatchHost, WatchHostOptions} from './watch_host';

const HOME = {lat: 50, lon: -4};
const M_PER_DEG = (6371000 * Math.PI) / 180;
const T0 = Date.UTC(2026, 5, 1, 10, 0, 0);

const out = (metres: number, ts: number, acc: number): VesselLocation => ({
  lat: HOME.lat + metres / M_PER_DEG,
  lon: HOME.lon,
  acc,
  ts,
  src: 'nmea',
});

interface WatchCase {
  name: string;
  kind: WatchAlarmKind;
  title: string;
  arm: () => void;
  start: (options: WatchHostOptions) => WatchHost;
  /** Far enough out to raise the alarm with one fix. */
  far: number;
  /** Outside, but within the fix's accuracy of 10 m: one such fix alone raises nothing, two do. */
  slack: number;
}

const WATCHES: WatchCase[] = [
  {
    name: 'the anchor watch',
    kind: 'anchor',
    title: 'ANCHOR DRAGGING',
    arm: () => saveAnchorConfig({...HOME, radiusM: 30, armedTs: T0, src: 'nmea'}),
    start: startAnchorAlarmHost,
    far: 40,
    slack: 35,
  },
  {
    name: 'the vessel-moved watch',
    kind: 'zone',
    title: 'VESSEL MOVED',
    arm: () => saveZoneConfig({...HOME, radiusM: 100, armedTs: T0, src: 'nmea'}),
    start: startZoneAlarmHost,
    far: 300,
    slack: 105,
  },
];

const ROADS: {name: string; send: (fix: VesselLocation) => void}[] = [
  {name: 'written on this device', send: writeVesselLocation},
  {
    name: 'brought by the cloud’s copy of the vessel',
    send: (fix) =>
      applyCloudVehicleConfig({...readRootConfig(), [VESSEL_LOCATION_KEY]: JSON.stringify(fix), configRev: 3}),
  },
];

let host: WatchHost | null = null;
let notified: string[] = [];
let undo: (() => void)[] = [];

/** Nobody started after this hears "settings_updated": it stops at the first listener. */
function unheardSettings(): {blocked: () => number} {
  let blocked = 0;
  const block = (event: Event) => {
    blocked++;
    event.stopImmediatePropagation();
  };
  window.addEventListener('settings_updated', block);
  undo.push(() => window.removeEventListener('settings_updated', block));
  return {blocked: () => blocked};
}

function startHost(watch: WatchCase): WatchHost {
  host = watch.start({engine: {notify: (title) => void notified.push(title)}});
  return host;
}

beforeEach(() => {
  vi.useFakeTimers({now: T0});
  installAudioRecorder();
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem('lt_vehicles', JSON.stringify({v1: {id: 'v1', config: {}}}));
  localStorage.setItem('lt_my_role', 'coowner');
  localStorage.setItem('lt_alarm_sound', 'siren');
  localStorage.setItem('lt_unit', 'metric');
  notified = [];
});
afterEach(() => {
  host?.stop();
  host = null;
  for (const step of undo.reverse()) step();
  undo = [];
  for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
});

describe('a new vessel position', () => {
  const cases = WATCHES.flatMap((watch) => ROADS.map((road) => ({watch, road})));
  it.each(cases)('reaches $watch.name when $road.name, though nobody hears settings_updated', ({watch, road}) => {
    watch.arm();
    const settings = unheardSettings();
    startHost(watch);
    const heard = vi.fn();
    undo.push(onWindowEvent('settings_updated', heard));

    road.send(out(watch.far, T0 + 1000, 5));

    expect(notified).toEqual([watch.title]);
    expect(activeWatchAlarms()).toMatchObject([{kind: watch.kind}]);
    expect(host?.engine.activeAlarmSound).toBe('siren');
    // The announcement was made and went unheard: the position came by its own road.
    expect(settings.blocked()).toBeGreaterThan(0);
    expect(heard).not.toHaveBeenCalled();
  });
});

describe('a change of settings', () => {
  it.each(WATCHES)('judges no position again for $name; the next position counts', (watch) => {
    watch.arm();
    // The cloud's copy of a position without a time: the same fix however often it is read.
    localStorage.setItem(VESSEL_LOCATION_KEY, JSON.stringify({...out(watch.slack, 0, 10), ts: undefined}));
    startHost(watch);
    for (let i = 0; i < 3; i++) emitSettingsUpdated();
    expect(notified).toEqual([]);
    expect(activeWatchAlarms()).toEqual([]);
    // A second fix outside, a position of its own: two in a row raise the alarm.
    writeVesselLocation(out(watch.slack, T0 + 1000, 10));
    expect(notified).toEqual([watch.title]);
  });
});

describe('the host', () => {
  it.each(WATCHES)('of $name stops the latched siren when its alarm is silenced', (watch) => {
    watch.arm();
    startHost(watch);
    writeVesselLocation(out(watch.far, T0 + 1000, 5));
    expect(host?.engine.activeAlarmSound).toBe('siren');
    silenceWatchAlarm(watch.kind, Date.now());
    expect(host?.engine.activeAlarmSound).toBeNull();
    expect(activeWatchAlarms()).toMatchObject([{kind: watch.kind}]);
  });

  it.each(WATCHES)('of $name, once stopped, hears no position', (watch) => {
    watch.arm();
    startHost(watch).stop();
    host = null;
    writeVesselLocation(out(watch.far, T0 + 1000, 5));
    vi.advanceTimersByTime(3 * 60 * 60000);
    expect(notified).toEqual([]);
    expect(activeWatchAlarms()).toEqual([]);
  });
});
