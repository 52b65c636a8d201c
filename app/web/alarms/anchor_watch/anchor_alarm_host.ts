// The anchor watch's alarm host, one per app session: it judges every new vessel position against
// the armed rings, raises the drag alarm (siren latched, banner row, notification), the heads-up
// beep of the warning ring and the recovery line, and once a minute checks that the position feed
// is alive. The judgement lives only here, so alarms never depend on which screen is open.

import {onWindowEvent} from '../../base/events';
import {isDesktopShell} from '../../platform/hosts';
import {vesselValue} from '../../vessel/config_keys';
import {readVesselLocation} from '../../vessel/location';
import {getDevices} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {type AlarmEngine, type AlarmEngineOptions, createAlarmEngine, type LogType} from '../engine/alarm_engine';
import {latestHeartbeat} from '../live_feed/heartbeat';
import {removeLocationHolder} from '../presence/location_holders';
import {positionSources, sourceKind} from '../presence/position_sources';
import {readZoneConfig} from '../presence/zone_config';
import {appendEventLog, watchLogId} from '../watch_alarms/event_log';
import {
  activeWatchAlarms,
  isWatchAlarmSilenced,
  setWatchAlarm,
  type WatchAlarmKind,
} from '../watch_alarms/watch_alarms';

const hasWatchAlarm = (kind: WatchAlarmKind) => activeWatchAlarms().some((alarm) => alarm.kind === kind);

import {type AnchorConfig, readAnchorConfig, watchSignature} from './anchor_config';
import {ANCHOR_STALE_MS, type AnchorRings, INITIAL_RING, stepAnchor, watchFeedState} from './anchor_judgement';
import {appendAnchorTrack} from './anchor_track';
import {
  ANCHOR_TITLE,
  BACKGROUND_WARNING,
  DISARMED,
  dragMessage,
  FEED_LOST_TITLE,
  feedLostBody,
  holdingMessage,
  REDROPPED,
  SILENCED_DRAG_PREFIX,
  unitSystemOf,
  WARN_PREFIX,
  warnMessage,
} from './texts';

export const FEED_CHECK_MS = 60000;

export interface AnchorAlarmHostOptions {
  clock?: () => number;
  /** The engine's audio and notification, for tests. */
  engine?: Pick<AlarmEngineOptions, 'audio' | 'notify'>;
}

export interface AnchorAlarmHostHandle {
  stop(): void;
  readonly engine: AlarmEngine;
}

export function startAnchorAlarmHost({clock = Date.now, engine: engineOptions}: AnchorAlarmHostOptions = {}) {
  const log = (type: LogType, message: string) => {
    const vid = readActiveVehicleId();
    if (vid) appendEventLog(watchLogId(vid), {ts: clock(), type, message});
  };
  const engine = createAlarmEngine({log, defaultCategory: 'anchor', ...engineOptions});
  let rings: AnchorRings = {alarm: INITIAL_RING, warn: INITIAL_RING};
  let ringsFor: number | null = null;
  let feedLost = false;
  let warnedFor: number | null = null;
  let started = false;

  const reset = () => {
    rings = {alarm: INITIAL_RING, warn: INITIAL_RING};
    feedLost = false;
    setWatchAlarm('anchor', null, clock());
    setWatchAlarm('anchor-warn', null, clock());
    engine.setActiveAlarmSound(null);
  };

  // The desktop app watches only while it runs and the computer is awake; the source that feeds the
  // watch says so.
  const warnOfBackground = (config: AnchorConfig) => {
    if (!isDesktopShell() || warnedFor === config.armedTs) return;
    warnedFor = config.armedTs;
    const vid = readActiveVehicleId();
    if (!vid) return;
    const position = readVesselLocation();
    const sources = positionSources(getDevices());
    const source = sources.find((candidate) => position && sourceKind(candidate) === position.src) ?? sources[0];
    appendEventLog(source ? source.id : watchLogId(vid), {ts: clock(), type: 'warning', message: BACKGROUND_WARNING});
  };

  const evaluate = () => {
    const config = readAnchorConfig();
    if (config) warnOfBackground(config);
    else if (!started || ringsFor !== null) removeLocationHolder('anchor');
    started = true;

    const armedTs = config ? config.armedTs : null;
    if (armedTs !== ringsFor) {
      if (rings.alarm.status === 'dragging') log('info', config ? REDROPPED : DISARMED);
      reset();
      ringsFor = armedTs;
    }
    if (!config) return;
    const position = readVesselLocation();
    if (!position) return;

    const now = clock();
    const unit = unitSystemOf(vesselValue('lt_unit'));
    const step = stepAnchor(rings, config, position);
    const tookFix = step.state.alarm !== rings.alarm;
    rings = step.state;
    if (step.recovered) log('success', holdingMessage(config.radiusM, rings.alarm.distanceM, unit));
    // Only a fix judged now shows the feed alive: any setting change re-reads the same old one.
    if (tookFix) {
      feedLost = false;
      appendAnchorTrack(config, position);
    }

    if (step.warnEvaluated) {
      const message =
        config.warnRadiusM === undefined
          ? null
          : warnMessage(rings.warn.distanceM, config.warnRadiusM, config.radiusM, unit);
      if (step.warn && message !== null) {
        setWatchAlarm('anchor-warn', message, now);
        if (!isWatchAlarmSilenced('anchor-warn', now)) {
          engine.playSynthesizedAlarm('beep');
          log('warning', `${WARN_PREFIX}${message}`);
        }
      } else if (rings.warn.status === 'holding') setWatchAlarm('anchor-warn', null, now);
      // Still past the warning ring: the banner's row follows the distance, not its first one.
      else if (message !== null && hasWatchAlarm('anchor-warn')) setWatchAlarm('anchor-warn', message, now);
    } else setWatchAlarm('anchor-warn', null, now);

    const message = dragMessage(rings.alarm.distanceM, config.radiusM, unit);
    if (step.alarm) {
      setWatchAlarm('anchor', message, now);
      if (isWatchAlarmSilenced('anchor', now)) log('danger', `${SILENCED_DRAG_PREFIX}${message}`);
      else {
        engine.playSynthesizedAlarm('siren');
        engine.setActiveAlarmSound('siren');
        engine.triggerAlert(ANCHOR_TITLE, message);
      }
    } else if (rings.alarm.status === 'holding') {
      setWatchAlarm('anchor', null, now);
      engine.setActiveAlarmSound(null);
    } else if (hasWatchAlarm('anchor')) {
      // Still dragging: the alarm sounds once, and the banner's row, shown on every screen, states
      // the distance now (the notification and the log keep the first).
      setWatchAlarm('anchor', message, now);
    }
  };

  const checkFeed = () => {
    const config = readAnchorConfig();
    if (!config || feedLost) return;
    const feed = watchFeedState({
      fixAt: rings.alarm.lastFixTs || null,
      armedTs: config.armedTs,
      heartbeat: latestHeartbeat(),
      signature: watchSignature(config.armedTs, readZoneConfig()?.armedTs ?? null),
      now: clock(),
      staleMs: ANCHOR_STALE_MS,
    });
    if (feed.state !== 'lost') return;
    feedLost = true;
    engine.triggerAlert(FEED_LOST_TITLE, feedLostBody(ANCHOR_STALE_MS / 60000));
  };

  evaluate();
  const stopSettings = onWindowEvent('settings_updated', evaluate);
  const stopSilence = onWindowEvent('watch_alarm_changed', () => {
    if (isWatchAlarmSilenced('anchor', clock())) engine.setActiveAlarmSound(null);
  });
  const timer = setInterval(checkFeed, FEED_CHECK_MS);
  return {
    engine,
    stop() {
      clearInterval(timer);
      stopSettings();
      stopSilence();
      engine.dispose();
    },
  } satisfies AnchorAlarmHostHandle;
}
