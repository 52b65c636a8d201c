// What the position watches' alarm hosts (the anchor watch, the vessel-moved watch) share: an alarm
// engine whose lines go to the vessel's watch log, a judgement at start, on every new vessel
// position (the fix the event carries) and on every change of settings (the watch's own record),
// the latched siren stopped while the watch's alarm is silenced, and the feed check once a minute.

import {onVesselPosition, onWindowEvent, type VesselLocation} from '../../base/events';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {type AlarmEngine, type AlarmEngineOptions, createAlarmEngine, type LogType} from '../engine/alarm_engine';
import {appendEventLog, watchLogId} from './event_log';
import {isWatchAlarmSilenced, type WatchAlarmKind} from './watch_alarms';

export const FEED_CHECK_MS = 60000;

export interface WatchHostOptions {
  clock?: () => number;
  /** The engine's audio and notification, for tests. */
  engine?: Pick<AlarmEngineOptions, 'audio' | 'notify'>;
}

export interface WatchHost {
  stop(): void;
  readonly engine: AlarmEngine;
}

/** What a watch's host is handed: its engine, the watch log and the clock. */
export interface WatchTools {
  engine: AlarmEngine;
  log: (type: LogType, message: string) => void;
  clock: () => number;
}

export interface Watch {
  /**
   * Reads the watch's record again and judges `fix`, a new position of the vessel. Without one
   * (at start, or settings changed) nothing new arrived: only a new arming judges the stored one.
   */
  evaluate(fix?: VesselLocation): void;
  /** Once a minute: whether the position feed still reaches the watch. */
  checkFeed(): void;
  /** The host stops: what the watch holds for the screens goes with it. */
  stop?(): void;
}

export function startWatchHost(
  {kind, category}: {kind: WatchAlarmKind; category: string},
  {clock = Date.now, engine: engineOptions}: WatchHostOptions,
  makeWatch: (tools: WatchTools) => Watch,
): WatchHost {
  const log = (type: LogType, message: string) => {
    const vid = readActiveVehicleId();
    if (vid) appendEventLog(watchLogId(vid), {ts: clock(), type, message});
  };
  const engine = createAlarmEngine({log, defaultCategory: category, ...engineOptions});
  const watch = makeWatch({engine, log, clock});

  watch.evaluate();
  const stops = [
    onVesselPosition((fix) => watch.evaluate(fix)),
    onWindowEvent('settings_updated', () => watch.evaluate()),
    onWindowEvent('watch_alarm_changed', () => {
      if (isWatchAlarmSilenced(kind, clock())) engine.setActiveAlarmSound(null);
    }),
  ];
  const timer = setInterval(() => watch.checkFeed(), FEED_CHECK_MS);
  return {
    engine,
    stop() {
      clearInterval(timer);
      for (const stop of stops) stop();
      watch.stop?.();
      engine.dispose();
    },
  };
}
