// The banner of the watch alarms going on now, one row each above every screen. A silenced alarm
// stays in sight for as long as it goes on, saying until when it is silenced (a watch screen still
// says "Dragging", so the banner must not say it is over); an alarm that is not silenced offers to
// silence it.

import './banners.css';

import {useEffect, useRef, useState} from 'react';

import {useWindowEvent} from '../../base/use_window_event';
import {formatAge} from '../../vessel/location';
import {formatTime} from '../../vessel/time';
import {isCategorySilenced} from '../engine/quiet_mode';
import {isAlarmSoundBlocked, unlockAlarmSound} from '../engine/tones';
import {useQuietMode} from '../engine/use_quiet_mode';
import {
  NO_SOUND_QUIET,
  SILENCE_15_MIN,
  SILENCE_UNTIL_RESTORED,
  SILENCED_UNTIL_RESTORED,
  SOUND_OFF,
  STARTED,
  silencedUntilTime,
  TURN_SOUND_ON,
  WATCH_ALARM_LABELS,
} from './texts';
import {
  activeWatchAlarms,
  isWatchAlarmSilenced,
  silenceWatchAlarm,
  type WatchAlarm,
  type WatchAlarmKind,
  watchMuteUntil,
} from './watch_alarms';

const SILENCED_COLOUR = '#7c2d12';
const SOUND_OFF_COLOUR = '#1e3a8a';
const KIND_COLOURS: Readonly<Record<WatchAlarmKind, string>> = {
  anchor: '#7f1d1d',
  zone: '#7f1d1d',
  'anchor-warn': '#92400e',
  offline: '#92400e',
};

/** The sound category of each kind's alarm; the valve's lost link makes no sound of its own. */
const KIND_CATEGORIES: Readonly<Record<WatchAlarmKind, string | null>> = {
  anchor: 'anchor',
  'anchor-warn': 'anchor',
  zone: 'security_zone',
  offline: null,
};

/** "(silenced until 10:15)", or until its outage ends for an alarm silenced by episode. */
function silencedUntil(alarm: WatchAlarm, now: number): string {
  const until = watchMuteUntil(alarm.kind);
  // Silenced, but not by time: by its episode.
  if (until <= now) return SILENCED_UNTIL_RESTORED;
  return silencedUntilTime(formatTime(until, {hour: '2-digit', minute: '2-digit'}));
}

interface Row {
  alarm: WatchAlarm;
  silenced: boolean;
}

export function WatchAlarmBanner({clock = Date.now}: {clock?: () => number}) {
  const read = () => ({alarms: activeWatchAlarms(), now: clock()});
  const [state, setState] = useState(read);
  useWindowEvent('watch_alarm_changed', () => setState(read()));
  const [soundBlocked, setSoundBlocked] = useState(isAlarmSoundBlocked);
  // A row says when the quiet mode keeps its alarm from sounding, and follows a change of mode.
  useQuietMode();
  useWindowEvent('alarm_sound_blocked', setSoundBlocked);
  const latestRead = useRef(read);
  useEffect(() => {
    latestRead.current = read;
  });
  useEffect(() => {
    const timer = setInterval(() => setState(latestRead.current()), 1000);
    return () => clearInterval(timer);
  }, []);

  const {alarms, now} = state;
  const rows = alarms.map((alarm): Row => ({alarm, silenced: isWatchAlarmSilenced(alarm.kind, now, alarm.episodeId)}));
  if (rows.length === 0 && !soundBlocked) return null;

  const colour = ({alarm, silenced}: Row) => (silenced ? SILENCED_COLOUR : KIND_COLOURS[alarm.kind]);
  return (
    <div className="watch-alarm-banner" role="alert" style={{background: rows[0] ? colour(rows[0]) : SOUND_OFF_COLOUR}}>
      {soundBlocked && (
        // The browser holds the alarm sound back until a click: say so, and let the click be that.
        <div className="watch-alarm-row" style={{background: SOUND_OFF_COLOUR}}>
          <span className="watch-alarm-text">{SOUND_OFF}</span>
          <button type="button" onClick={() => unlockAlarmSound()}>
            {TURN_SOUND_ON}
          </button>
        </div>
      )}
      {rows.map((row) => {
        const {alarm, silenced} = row;
        const {label, icon} = WATCH_ALARM_LABELS[alarm.kind];
        return (
          <div key={alarm.kind} className="watch-alarm-row" style={{background: colour(row)}}>
            <span className="watch-alarm-text">
              <span aria-hidden="true">{icon}</span>{' '}
              <strong>{`${label}${silenced ? silencedUntil(alarm, now) : ''}:`}</strong> {alarm.message}
              {STARTED}
              {formatAge(alarm.since, now)}
              {KIND_CATEGORIES[alarm.kind] !== null && isCategorySilenced(KIND_CATEGORIES[alarm.kind] as string)
                ? NO_SOUND_QUIET
                : ''}
            </span>
            {!silenced && (
              <button type="button" onClick={() => silenceWatchAlarm(alarm.kind, clock())}>
                {alarm.episodeId === undefined ? SILENCE_15_MIN : SILENCE_UNTIL_RESTORED}
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}
