// The watch-alarm registry and its mutes: what is announced, when an alarm began, and how long a
// time mute and an episode mute hold.

import {afterEach, describe, expect, it, vi} from 'vitest';

import {onWindowEvent} from '../../base/events';
import {
  activeWatchAlarms,
  isWatchAlarmSilenced,
  setWatchAlarm,
  silenceWatchAlarm,
  WATCH_ALARM_KINDS,
  watchMuteUntil,
} from './watch_alarms';

const at = (time: string) => Date.parse(`2025-06-01T${time}Z`);

function announcements() {
  let count = 0;
  const stop = onWindowEvent('watch_alarm_changed', () => count++);
  return {count: () => count, stop};
}

afterEach(() => {
  for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
  vi.restoreAllMocks();
});

describe('the registry', () => {
  it('announces a change once, and nothing for the same message again', () => {
    const heard = announcements();
    setWatchAlarm('anchor', 'Vessel is 40 m out', at('10:00:00'));
    setWatchAlarm('anchor', 'Vessel is 40 m out', at('10:00:05'));
    expect(heard.count()).toBe(1);
    setWatchAlarm('zone', null);
    expect(heard.count()).toBe(1);
    setWatchAlarm('anchor', null);
    expect(heard.count()).toBe(2);
    heard.stop();
  });

  it('keeps when an alarm began while only its message changes, and lists in kind order', () => {
    setWatchAlarm('offline', 'No answer from the valve', at('09:00:00'), 1);
    setWatchAlarm('anchor', 'Vessel is 40 m out', at('10:00:00'));
    setWatchAlarm('anchor', 'Vessel is 55 m out', at('10:01:00'));
    setWatchAlarm('anchor-warn', 'Past the warning ring', at('10:02:00'));
    expect(activeWatchAlarms()).toEqual([
      {kind: 'anchor', message: 'Vessel is 55 m out', since: at('10:00:00')},
      {kind: 'anchor-warn', message: 'Past the warning ring', since: at('10:02:00')},
      {kind: 'offline', message: 'No answer from the valve', since: at('09:00:00'), episodeId: 1},
    ]);
    // A new outage is a new alarm.
    setWatchAlarm('offline', 'No answer from the valve', at('11:00:00'), 2);
    expect(activeWatchAlarms().at(-1)).toMatchObject({since: at('11:00:00'), episodeId: 2});
  });
});

describe('silencing', () => {
  it('without an episode mutes the kind for 15 minutes', () => {
    setWatchAlarm('anchor', 'Vessel is 40 m out', at('10:00:00'));
    silenceWatchAlarm('anchor', at('10:00:00'));
    expect(watchMuteUntil('anchor')).toBe(at('10:15:00'));
    expect(isWatchAlarmSilenced('anchor', at('10:14:59'))).toBe(true);
    expect(isWatchAlarmSilenced('anchor', at('10:15:00'))).toBe(false);
    expect(isWatchAlarmSilenced('zone', at('10:01:00'))).toBe(false);
  });

  it('with an episode mutes that episode only', () => {
    setWatchAlarm('offline', 'Valve link lost', at('10:00:00'), at('09:58:00'));
    silenceWatchAlarm('offline', at('10:00:00'));
    expect(watchMuteUntil('offline')).toBe(0);
    expect(isWatchAlarmSilenced('offline', at('12:00:00'), at('09:58:00'))).toBe(true);
    expect(isWatchAlarmSilenced('offline', at('12:00:00'), at('11:30:00'))).toBe(false);
    expect(isWatchAlarmSilenced('offline', at('12:00:00'))).toBe(false);
  });

  it('reads as not silenced when the storage cannot be read', () => {
    setWatchAlarm('anchor', 'Vessel is 40 m out', at('10:00:00'));
    silenceWatchAlarm('anchor', at('10:00:00'));
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    expect(isWatchAlarmSilenced('anchor', at('10:01:00'))).toBe(false);
  });

  it('announces the mute', () => {
    const heard = announcements();
    silenceWatchAlarm('zone', at('10:00:00'));
    expect(heard.count()).toBe(1);
    heard.stop();
  });
});
