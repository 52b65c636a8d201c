// The anchor watch on this device: the stored watch with its clamped rings, the track, and the
// alarm host raising, silencing and clearing the drag alarm, the warning ring's beep and the lost
// feed, over the recorded web audio interface on fake time.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';
import {emitSettingsUpdated} from '../../base/events';
import {expectedTone, installAudioRecorder, tonesHere} from '../../testing/audio_recorder';
import {installFakeShell} from '../../testing/fake_shell';
import {noteKeyWriters} from '../../vessel/key_writers';
import {writeVesselLocation} from '../../vessel/location';
import {formatTime} from '../../vessel/time';
import {clearLatestHeartbeat, setLatestHeartbeat} from '../live_feed/heartbeat';
import {readEventLog, watchLogId} from '../watch_alarms/event_log';
import {activeWatchAlarms, setWatchAlarm, silenceWatchAlarm, WATCH_ALARM_KINDS} from '../watch_alarms/watch_alarms';
import {startAnchorAlarmHost} from './anchor_alarm_host';
import {disarmAnchor, readAnchorConfig, saveAnchorConfig} from './anchor_config';
import {ANCHOR_TRACK_LIMIT, appendAnchorTrack, readAnchorTrack} from './anchor_track';

const ANCHOR = {lat: 50, lon: -4};
const M_PER_DEG = (6371000 * Math.PI) / 180;
const T0 = Date.UTC(2026, 5, 1, 10, 0, 0);

const at = (metres: number, ts: number, acc = 5) =>
  writeVesselLocation({lat: ANCHOR.lat + metres / M_PER_DEG, lon: ANCHOR.lon, acc, ts, src: 'nmea'});
const watchLog = () => readEventLog(watchLogId('v1')).map(({type, message}) => [type, message]);
const shapes = () => tonesHere().map(({type, length, frequency, gain}) => ({type, length, frequency, gain}));

describe('the stored watch', () => {
  it.each([
    [
      {radiusM: 30, warnRadiusM: 40},
      {radiusM: 30, warnRadiusM: 25},
    ],
    [{radiusM: 12, warnRadiusM: 10}, {radiusM: 12}],
    [{radiusM: 3, warnRadiusM: 1}, {radiusM: 10}],
    [{radiusM: 800}, {radiusM: 500}],
    [
      {radiusM: Number.NaN, warnRadiusM: 4},
      {radiusM: 30, warnRadiusM: 10},
    ],
    [{radiusM: 60, warnRadiusM: 0}, {radiusM: 60}],
  ])('%o is kept as %o', (rings, kept) => {
    saveAnchorConfig({...ANCHOR, armedTs: 1, src: 'nmea', ...rings});
    expect(readAnchorConfig()).toEqual({...ANCHOR, armedTs: 1, src: 'nmea', ...kept});
  });

  it.each(['not json', '{"lat":91,"lon":0,"radiusM":30}', '{"lat":"50","lon":-4}', ''])(
    'reads %j as not armed',
    (text) => {
      localStorage.setItem('lt_anchor_watch', text);
      expect(readAnchorConfig()).toBeNull();
    },
  );

  it('keeps the newest 2000 track points of the arming, and none of an earlier one', () => {
    const config = {...ANCHOR, radiusM: 30, armedTs: 7, src: 'nmea'};
    for (let i = 0; i <= ANCHOR_TRACK_LIMIT; i++) appendAnchorTrack(config, {lat: 50, lon: -4, ts: i});
    const track = readAnchorTrack(config);
    expect(track).toHaveLength(ANCHOR_TRACK_LIMIT);
    expect(track[0]).toEqual([50, -4, 1]);
    expect(readAnchorTrack({...config, armedTs: 8})).toEqual([]);
  });
});

describe('the alarm host', () => {
  let host: ReturnType<typeof startAnchorAlarmHost>;
  let notified: [string, string][];

  beforeEach(() => {
    vi.useFakeTimers({now: T0});
    installAudioRecorder();
    localStorage.setItem('lt_active_vehicle_id', 'v1');
    localStorage.setItem('lt_alarm_sound', 'siren');
    // A vessel in metres: its sentences read as written here (the imperial one has its own test).
    localStorage.setItem('lt_unit', 'metric');
    notified = [];
    saveAnchorConfig({...ANCHOR, radiusM: 30, armedTs: T0, src: 'nmea'});
    host = startAnchorAlarmHost({engine: {notify: (title, body) => void notified.push([title, body])}});
  });
  afterEach(() => {
    host.stop();
    for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
    clearLatestHeartbeat();
  });

  it('raises the drag alarm on a fix 40 m out with 5 m accuracy: banner row, siren, line, notification', () => {
    at(40, T0 + 1000);
    const message = 'Vessel is 40 m from the anchor point — outside the 30 m swing radius.';
    expect(activeWatchAlarms()).toMatchObject([{kind: 'anchor', message}]);
    // The host's own siren, then the alert's chosen sound.
    expect(shapes()).toEqual([expectedTone('siren'), expectedTone('siren')]);
    expect(notified).toEqual([['ANCHOR DRAGGING', message]]);
    expect(watchLog()).toEqual([['danger', `ANCHOR DRAGGING: ${message}`]]);
    expect(host.engine.activeAlarmSound).toBe('siren');
    expect(readAnchorTrack(readAnchorConfig())).toHaveLength(1);
    // While it keeps dragging nothing more is raised, and the banner's row, which every screen
    // shows, states the distance now; it started when the alarm did.
    const since = activeWatchAlarms()[0]?.since;
    vi.advanceTimersByTime(1000);
    at(65, T0 + 2000);
    expect(notified).toHaveLength(1);
    expect(watchLog()).toHaveLength(1);
    expect(activeWatchAlarms()).toMatchObject([
      {
        kind: 'anchor',
        message: 'Vessel is 65 m from the anchor point — outside the 30 m swing radius.',
        since,
      },
    ]);
  });

  it('on an imperial vessel says every distance in feet: the row, the notification, the lines', () => {
    localStorage.setItem('lt_unit', 'imperial');
    at(40, T0 + 1000);
    const message = 'Vessel is 131 ft from the anchor point — outside the 98 ft swing radius.';
    expect(activeWatchAlarms()).toMatchObject([{kind: 'anchor', message}]);
    expect(notified).toEqual([['ANCHOR DRAGGING', message]]);
    at(0, T0 + 2000);
    expect(watchLog()[0]).toEqual([
      'success',
      'ANCHOR HOLDING: back inside the 98 ft swing radius (0 ft from the anchor point).',
    ]);
  });

  it('“Silence 15 min” stops the repeating siren, and a new drag inside the mute only logs', () => {
    at(40, T0 + 1000);
    vi.advanceTimersByTime(10000);
    expect(shapes()).toHaveLength(3);
    silenceWatchAlarm('anchor', Date.now());
    expect(host.engine.activeAlarmSound).toBeNull();
    vi.advanceTimersByTime(30000);
    expect(shapes()).toHaveLength(3);
    // Back inside, then out again while still muted.
    at(5, Date.now());
    at(40, Date.now() + 1);
    expect(shapes()).toHaveLength(3);
    expect(watchLog()[0]).toEqual([
      'danger',
      'ANCHOR DRAGGING (silenced): Vessel is 40 m from the anchor point — outside the 30 m swing radius.',
    ]);
  });

  it('logs the recovery and clears the row and the siren', () => {
    at(40, T0 + 1000);
    at(20, T0 + 2000);
    expect(watchLog()[0]).toEqual([
      'success',
      'ANCHOR HOLDING: back inside the 30 m swing radius (20 m from the anchor point).',
    ]);
    expect(activeWatchAlarms()).toEqual([]);
    expect(host.engine.activeAlarmSound).toBeNull();
  });

  it('a re-drop during an alarm clears it and says so', () => {
    at(40, T0 + 1000);
    // Re-dropped where the vessel now is.
    saveAnchorConfig({lat: ANCHOR.lat + 40 / M_PER_DEG, lon: ANCHOR.lon, radiusM: 30, armedTs: T0 + 5000, src: 'nmea'});
    expect(watchLog()[0]).toEqual(['info', 'Anchor re-dropped — the drag alarm is cleared.']);
    expect(activeWatchAlarms()).toEqual([]);
    expect(host.engine.activeAlarmSound).toBeNull();
  });

  it('beeps once past the warning ring, without a notification', () => {
    saveAnchorConfig({...ANCHOR, radiusM: 30, warnRadiusM: 20, armedTs: T0 + 1, src: 'nmea'});
    at(24, T0 + 1000, 0);
    const message = 'Vessel is 24 m out — past the 20 m warning ring (alarm at 30 m).';
    expect(activeWatchAlarms()).toMatchObject([{kind: 'anchor-warn', message}]);
    expect(shapes()).toEqual([expectedTone('beep')]);
    expect(watchLog()[0]).toEqual(['warning', `ANCHOR WARNING: ${message}`]);
    expect(notified).toEqual([]);
    at(10, T0 + 2000, 0);
    at(9, T0 + 3000, 0);
    expect(activeWatchAlarms()).toEqual([]);
  });

  it('tells once when no fix came for 10 minutes, and again only after a fix', () => {
    vi.advanceTimersByTime(11 * 60000);
    const lost = [
      'Anchor watch: GPS feed lost',
      'No position fix in over 10 minutes — the anchor alarm cannot see the vessel move. Check the GPS source.',
    ];
    expect(notified).toEqual([lost]);
    vi.advanceTimersByTime(30 * 60000);
    expect(notified).toHaveLength(1);
    at(2, Date.now());
    vi.advanceTimersByTime(11 * 60000);
    expect(notified).toEqual([lost, lost]);
  });

  it('counts an old fix from its own time, not from the arming: armed on a 9 min old fix, lost 2 min on', () => {
    at(2, T0 - 9 * 60000);
    vi.advanceTimersByTime(60000);
    expect(notified).toEqual([]);
    vi.advanceTimersByTime(60000);
    expect(notified.map(([title]) => title)).toEqual(['Anchor watch: GPS feed lost']);
  });

  it('tells once after one fix and then silence, however often a setting changes meanwhile', () => {
    at(2, T0 + 1000);
    // The device list, valve and sensor states and every setting announce themselves each minute.
    for (let minute = 0; minute < 30; minute++) {
      vi.advanceTimersByTime(60000);
      emitSettingsUpdated();
    }
    expect(notified.map(([title]) => title)).toEqual(['Anchor watch: GPS feed lost']);
  });

  it('judges the feed from a matching heartbeat rather than the last fix', () => {
    at(2, T0 + 1000);
    setLatestHeartbeat({at: T0 + 14 * 60000, sig: String(T0), fixValid: true, unreliable: false});
    vi.advanceTimersByTime(15 * 60000);
    expect(notified).toEqual([]);
    vi.advanceTimersByTime(10 * 60000);
    expect(notified.map(([title]) => title)).toEqual(['Anchor watch: GPS feed lost']);
  });

  it('in the desktop app notes once per arming, in its own log, that it watches only while the app is open', () => {
    host.stop();
    installFakeShell();
    localStorage.setItem('lt_devices', JSON.stringify([{id: 'ovi_gps_a', type: 'gps_source', gpsSource: 'nmea'}]));
    host = startAnchorAlarmHost({engine: {notify: () => {}}});
    at(1, T0 + 1000);
    at(1, T0 + 2000);
    // A limit of this device, not a fault of the source: a note, where the watch speaks.
    expect(watchLog()).toEqual([
      [
        'info',
        'This computer watches only while Saltwhistler is open. Your anchor watch will stop if the app is closed or the computer sleeps.',
      ],
    ]);
    expect(readEventLog('ovi_gps_a')).toEqual([]);
  });
});

describe('the alarm host across a reload, other sources and other devices', () => {
  let host: ReturnType<typeof startAnchorAlarmHost>;
  let notified: [string, string][];
  const start = () => startAnchorAlarmHost({engine: {notify: (title, body) => void notified.push([title, body])}});

  beforeEach(() => {
    vi.useFakeTimers({now: T0});
    installAudioRecorder();
    localStorage.setItem('lt_active_vehicle_id', 'v1');
    localStorage.setItem('lt_alarm_sound', 'siren');
    localStorage.setItem('lt_unit', 'metric');
    notified = [];
    saveAnchorConfig({...ANCHOR, radiusM: 30, armedTs: T0, src: 'nmea'});
    host = start();
  });
  afterEach(() => {
    host.stop();
    for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
  });

  it('keeps a drag alarm across a reload: its start, its siren, and no second line or notification', () => {
    at(40, T0 + 1000);
    const since = activeWatchAlarms()[0]?.since;
    // A reload: the page's memory goes (the host and the banner's registry), the device's storage stays.
    vi.advanceTimersByTime(4 * 60000);
    host.stop();
    for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
    host = start();
    expect(activeWatchAlarms()).toMatchObject([{kind: 'anchor', since}]);
    expect(host.engine.activeAlarmSound).toBe('siren');
    expect(watchLog().filter(([, message]) => String(message).startsWith('ANCHOR DRAGGING'))).toHaveLength(1);
    expect(notified.map(([title]) => title)).toEqual(['ANCHOR DRAGGING']);
    // The same fix read again changes nothing; the next one back inside ends it once.
    emitSettingsUpdated();
    at(5, Date.now());
    expect(activeWatchAlarms()).toEqual([]);
    expect(watchLog()[0]?.[0]).toBe('success');
  });

  it('judges only the source it was armed from; another source is not judged in its place', () => {
    at(40, T0 + 1000);
    // This device's location puts the vessel at the anchor: the drag goes on.
    writeVesselLocation({...ANCHOR, acc: 5, ts: T0 + 2000, src: 'phone'});
    writeVesselLocation({...ANCHOR, acc: 5, ts: T0 + 3000, src: 'phone'});
    expect(activeWatchAlarms()).toMatchObject([{kind: 'anchor'}]);
    expect(watchLog().filter(([type]) => type === 'success')).toEqual([]);
    // The source it names comes back inside.
    at(5, T0 + 4000);
    expect(activeWatchAlarms()).toEqual([]);
  });

  it('sounds again when a 15 minute silence ends and the vessel still drags', () => {
    at(40, T0 + 1000);
    silenceWatchAlarm('anchor', Date.now());
    expect(host.engine.activeAlarmSound).toBeNull();
    vi.advanceTimersByTime(14 * 60000);
    expect(host.engine.activeAlarmSound).toBeNull();
    vi.advanceTimersByTime(2 * 60000);
    expect(host.engine.activeAlarmSound).toBe('siren');
  });

  it('says on every device who turned the watch off elsewhere, and when', () => {
    at(5, T0 + 1000);
    // The cloud's document as another device's write brought it: the base saw the watch armed.
    const armed = localStorage.getItem('lt_anchor_watch') ?? '';
    localStorage.setItem('lt_cfg_base_v1', JSON.stringify({rev: 4, values: {lt_anchor_watch: armed}}));
    const doc = {
      lt_anchor_watch: '',
      configRev: 5,
      configWrittenBy: 'bob',
      configWrittenAt: T0 + 60000,
      members: {bob: {role: 'admin', email: 'bob@example.test'}},
    };
    noteKeyWriters('v1', doc, 'ann', Date.now());
    localStorage.setItem('lt_anchor_watch', '');
    emitSettingsUpdated();
    const time = formatTime(T0 + 60000, {hour: '2-digit', minute: '2-digit'});
    expect(watchLog()[0]).toEqual(['info', `Anchor watch turned off by bob@example.test at ${time}.`]);
    // Turned off here, nobody else is named.
    saveAnchorConfig({...ANCHOR, radiusM: 30, armedTs: T0 + 120000, src: 'nmea'});
    disarmAnchor();
    expect(watchLog()[0]).toEqual(['info', `Anchor watch turned off by bob@example.test at ${time}.`]);
  });
});
