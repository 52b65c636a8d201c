// The alarm engine over the recorded web audio interface: what sounds under each quiet mode and
// sound, the log line and the notification of every alert, and the repetition of a latched sound
// on fake time.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {emitSettingsUpdated} from '../../base/events';
import {expectedTone, installAudioRecorder, tonesHere} from '../../testing/audio_recorder';
import {type AlarmEngine, createAlarmEngine, type LogType} from './alarm_engine';
import {setCurrentQuietMode} from './quiet_mode';

const engines: AlarmEngine[] = [];

function engine(defaultCategory = 'anchor', audio?: () => AudioContext) {
  const lines: [LogType, string][] = [];
  const notified: [string, string, boolean][] = [];
  const made = createAlarmEngine({
    log: (type, message) => lines.push([type, message]),
    defaultCategory,
    audio,
    notify: (title, body, quiet) => {
      notified.push([title, body, quiet]);
    },
  });
  engines.push(made);
  return {engine: made, lines, notified};
}

const played = () => tonesHere().map(({type, length, frequency, gain}) => ({type, length, frequency, gain}));

beforeEach(() => {
  installAudioRecorder();
  vi.useFakeTimers();
});
afterEach(() => {
  for (const made of engines.splice(0)) made.dispose();
  setCurrentQuietMode('standard');
});

describe('raising an alert', () => {
  it.each([
    // quiet mode, category of the alert, sounds
    ['standard', 'water', true],
    ['non_emergency', 'water', false],
    ['non_emergency', 'anchor', true],
    ['non_emergency', 'flood', true],
    ['non_emergency', 'security', true],
    ['non_emergency', 'security_zone', true],
    ['all', 'anchor', false],
    ['rubbish', 'water', true],
  ] as const)('in %s mode a %s alert sounds: %s', (mode, category, sounds) => {
    setCurrentQuietMode(mode);
    localStorage.setItem('lt_alarm_sound', 'siren');
    const {engine: e, lines, notified} = engine('flood');
    e.triggerAlert('VALVE OPENED', 'Fresh water is flowing', false, {category});
    expect(played()).toEqual(sounds ? [expectedTone('siren')] : []);
    // The line and the notification happen whatever the quiet mode; only the notification's
    // silence follows it.
    expect(lines).toEqual([['danger', 'VALVE OPENED: Fresh water is flowing']]);
    expect(notified).toEqual([['VALVE OPENED', 'Fresh water is flowing', !sounds]]);
  });

  it('plays the beep until the device settings were first saved, at the stored volume', () => {
    localStorage.setItem('lt_alarm_vol', '0.4');
    const {engine: e} = engine();
    e.triggerAlert('ANCHOR DRAG', 'Vessel is 40 m out');
    expect(played()).toEqual([expectedTone('beep', 0.4)]);
  });

  it('an informational alert plays nothing, logs info, and is still notified', () => {
    setCurrentQuietMode('all');
    const {engine: e, lines, notified} = engine();
    e.triggerAlert('Anchor watch', 'GPS feed is back', true, {latch: true});
    expect(played()).toEqual([]);
    expect(e.activeAlarmSound).toBeNull();
    expect(lines).toEqual([['info', 'Anchor watch: GPS feed is back']]);
    expect(notified).toEqual([['Anchor watch', 'GPS feed is back', false]]);
  });

  it('with notifications off for this device shows none', () => {
    localStorage.setItem('lt_notif_enabled', 'false');
    const {engine: e, notified, lines} = engine();
    e.triggerAlert('ANCHOR DRAG', 'out');
    expect(notified).toEqual([]);
    expect(lines).toHaveLength(1);
  });

  it('with the sound off plays nothing and latches nothing, while the host may still play the siren', () => {
    localStorage.setItem('lt_alarm_sound', 'off');
    const {engine: e} = engine('flood');
    e.playSynthesizedAlarm('siren');
    e.triggerAlert('FLOOD', 'Water in the bilge', false, {latch: true});
    expect(played()).toEqual([expectedTone('siren')]);
    expect(e.activeAlarmSound).toBeNull();
  });

  it('an unknown sound name plays nothing', () => {
    localStorage.setItem('lt_alarm_sound', 'chime');
    const {engine: e, lines} = engine();
    e.triggerAlert('ANCHOR DRAG', 'out', false, {latch: true});
    expect(played()).toEqual([]);
    expect(e.activeAlarmSound).toBeNull();
    expect(lines).toHaveLength(1);
  });

  it('a failing audio interface is logged to the console; the line and the notification still happen', () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const {
      engine: e,
      lines,
      notified,
    } = engine('anchor', () => {
      throw new Error('no audio device');
    });
    expect(() => e.triggerAlert('ANCHOR DRAG', 'out')).not.toThrow();
    expect(consoleError).toHaveBeenCalledWith('AudioContext failed:', expect.any(Error));
    expect(lines).toHaveLength(1);
    expect(notified).toHaveLength(1);
    consoleError.mockRestore();
  });

  it('releases the context of each tone once it is over', () => {
    const {engine: e} = engine();
    e.playSynthesizedAlarm('siren');
    expect(tonesHere()[0]?.closed).toBe(false);
    vi.advanceTimersByTime(3000);
    expect(tonesHere()[0]?.closed).toBe(true);
  });
});

describe('a latched sound', () => {
  const sirens = () => played().filter((tone) => tone.type === 'square').length;

  it.each([
    ['until', 10],
    ['5', 5],
    ['15', 15],
    ['60', 60],
    ['whenever', 10],
  ])('with the repeat setting %s repeats every %i s until the latch is cleared', (setting, seconds) => {
    localStorage.setItem('lt_alarm_repeat', setting);
    const {engine: e} = engine();
    e.playSynthesizedAlarm('siren');
    e.setActiveAlarmSound('siren');
    expect(sirens()).toBe(1);
    vi.advanceTimersByTime(seconds * 1000 - 1);
    expect(sirens()).toBe(1);
    vi.advanceTimersByTime(1);
    expect(sirens()).toBe(2);
    vi.advanceTimersByTime(seconds * 1000 * 3);
    expect(sirens()).toBe(5);
    e.setActiveAlarmSound(null);
    vi.advanceTimersByTime(600000);
    expect(sirens()).toBe(5);
  });

  it('with "once" never repeats, though the latch is recorded', () => {
    localStorage.setItem('lt_alarm_repeat', 'once');
    const {engine: e} = engine();
    e.setActiveAlarmSound('siren');
    expect(e.activeAlarmSound).toBe('siren');
    expect(e.alarmRepeatInterval).toBe('once');
    vi.advanceTimersByTime(600000);
    expect(played()).toEqual([]);
  });

  it('a latch set by an alert is set even when quiet mode held its first tone back', () => {
    setCurrentQuietMode('all');
    localStorage.setItem('lt_alarm_sound', 'siren');
    const {engine: e} = engine();
    e.triggerAlert('ANCHOR DRAG', 'out', false, {latch: true});
    expect(played()).toEqual([]);
    expect(e.activeAlarmSound).toBe('siren');
    vi.advanceTimersByTime(10000);
    expect(played()).toEqual([]);
    // Standard again: the repetition is heard.
    setCurrentQuietMode('standard');
    vi.advanceTimersByTime(10000);
    expect(sirens()).toBe(1);
  });

  it('repeats under the default category, not the category of the alert that latched it', () => {
    setCurrentQuietMode('non_emergency');
    localStorage.setItem('lt_alarm_sound', 'siren');
    const {engine: e} = engine('water');
    e.triggerAlert('FLOOD', 'Water in the bilge', false, {category: 'flood', latch: true});
    expect(sirens()).toBe(1);
    vi.advanceTimersByTime(30000);
    expect(sirens()).toBe(1);
  });

  it('follows a change of the repeat setting, restarting its timer', () => {
    const {engine: e} = engine();
    e.setActiveAlarmSound('beep');
    vi.advanceTimersByTime(8000);
    localStorage.setItem('lt_alarm_repeat', '30');
    emitSettingsUpdated();
    vi.advanceTimersByTime(29999);
    expect(played()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(played()).toEqual([expectedTone('beep')]);
    // Other changes leave the timer alone.
    vi.advanceTimersByTime(20000);
    emitSettingsUpdated();
    vi.advanceTimersByTime(10000);
    expect(played()).toHaveLength(2);
  });

  it('stops and is forgotten when the host goes', () => {
    const {engine: e} = engine();
    e.setActiveAlarmSound('siren');
    e.dispose();
    expect(e.activeAlarmSound).toBeNull();
    vi.advanceTimersByTime(600000);
    expect(played()).toEqual([]);
  });
});
