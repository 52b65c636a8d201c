// The vessel-moved watch's alarm host, one per app session: it judges every new vessel position
// against the security zone, raises "VESSEL MOVED" (siren latched, banner row, notification) when
// the vessel leaves it and logs its return, and once a minute checks that the position feed is
// alive (two hours, or one when this device is the vessel's GPS).

import {onWindowEvent} from '../../base/events';
import {vesselValue} from '../../vessel/config_keys';
import {readVesselLocation} from '../../vessel/location';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {INITIAL_RING, type RingState, stepRing} from '../anchor_watch/anchor_judgement';
import {PHONE_STALE_MINUTES, ZONE_STALE_MINUTES} from '../anchor_watch/stale_fix';
import {unitSystemOf} from '../anchor_watch/texts';
import {type AlarmEngine, type AlarmEngineOptions, createAlarmEngine, type LogType} from '../engine/alarm_engine';
import {appendEventLog, watchLogId} from '../watch_alarms/event_log';
import {activeWatchAlarms, isWatchAlarmSilenced, setWatchAlarm} from '../watch_alarms/watch_alarms';
import {removeLocationHolder} from './location_holders';
import {
  AWAY_OFF,
  backInsideMessage,
  MOVED_TITLE,
  movedMessage,
  SILENCED_MOVED_PREFIX,
  ZONE_FEED_LOST_TITLE,
  zoneFeedLostBody,
} from './texts';
import {readZoneConfig} from './zone_config';

export const ZONE_FEED_CHECK_MS = 60000;

/** The minutes without a fix after which the zone's feed counts as lost. */
export const zoneStaleMinutes = (src: string | undefined) =>
  src === 'phone' ? PHONE_STALE_MINUTES : ZONE_STALE_MINUTES;

/** Whether the zone's feed is lost: no fix, or none for too long (counted from the fix, not the arming). */
export function zoneFeedLost(lastFixTs: number, now: number, src: string | undefined): boolean {
  if (!lastFixTs) return true;
  return now - lastFixTs > zoneStaleMinutes(src) * 60000;
}

export interface ZoneAlarmHostOptions {
  clock?: () => number;
  engine?: Pick<AlarmEngineOptions, 'audio' | 'notify'>;
}

export function startZoneAlarmHost({clock = Date.now, engine: engineOptions}: ZoneAlarmHostOptions = {}): {
  stop(): void;
  readonly engine: AlarmEngine;
} {
  const log = (type: LogType, message: string) => {
    const vid = readActiveVehicleId();
    if (vid) appendEventLog(watchLogId(vid), {ts: clock(), type, message});
  };
  const engine = createAlarmEngine({log, defaultCategory: 'security_zone', ...engineOptions});
  let ring: RingState = INITIAL_RING;
  let ringFor: number | null = null;
  let moved = false;
  let feedLost = false;
  let started = false;

  const evaluate = () => {
    const zone = readZoneConfig();
    if (!zone && (!started || ringFor !== null)) removeLocationHolder('zone');
    started = true;
    const now = clock();
    if (!zone) {
      ringFor = null;
      if (moved) {
        moved = false;
        log('info', AWAY_OFF);
      }
      if (ring !== INITIAL_RING) {
        ring = INITIAL_RING;
        feedLost = false;
        setWatchAlarm('zone', null, now);
        engine.setActiveAlarmSound(null);
      }
      return;
    }
    // A new arming judges afresh.
    if (ringFor !== zone.armedTs) {
      ring = INITIAL_RING;
      ringFor = zone.armedTs;
    }
    const position = readVesselLocation();
    if (!position) return;
    const step = stepRing(ring, zone, position);
    // Only a fix judged now shows the feed alive: any setting change re-reads the same old one.
    if (step.state !== ring) feedLost = false;
    ring = step.state;
    const unit = unitSystemOf(vesselValue('lt_unit'));
    const message = movedMessage(ring.distanceM, zone.radiusM, unit);
    if (step.alarm) {
      setWatchAlarm('zone', message, now);
      moved = true;
      if (isWatchAlarmSilenced('zone', now)) log('danger', `${SILENCED_MOVED_PREFIX}${message}`);
      else {
        engine.playSynthesizedAlarm('siren');
        engine.setActiveAlarmSound('siren');
        engine.triggerAlert(MOVED_TITLE, message);
      }
    } else if (ring.status === 'holding') {
      if (moved) {
        moved = false;
        log('success', backInsideMessage(zone.radiusM, ring.distanceM, unit));
      }
      setWatchAlarm('zone', null, now);
      engine.setActiveAlarmSound(null);
    } else if (activeWatchAlarms().some((alarm) => alarm.kind === 'zone')) {
      // Still outside: the banner's row states how far the vessel is now.
      setWatchAlarm('zone', message, now);
    }
  };

  const checkFeed = () => {
    const zone = readZoneConfig();
    if (!zone || feedLost) return;
    const src = readVesselLocation()?.src;
    if (!zoneFeedLost(ring.lastFixTs, clock(), src)) return;
    feedLost = true;
    engine.triggerAlert(ZONE_FEED_LOST_TITLE, zoneFeedLostBody(zoneStaleMinutes(src)));
  };

  evaluate();
  const stopSettings = onWindowEvent('settings_updated', evaluate);
  const stopSilence = onWindowEvent('watch_alarm_changed', () => {
    if (isWatchAlarmSilenced('zone', clock())) engine.setActiveAlarmSound(null);
  });
  const timer = setInterval(checkFeed, ZONE_FEED_CHECK_MS);
  return {
    engine,
    stop() {
      clearInterval(timer);
      stopSettings();
      stopSilence();
      engine.dispose();
    },
  };
}
