// The vessel-moved watch's alarm host, one per app session: it judges every new vessel position
// against the security zone, raises "VESSEL MOVED" (siren latched, banner row, notification) when
// the vessel leaves it and logs its return, and once a minute checks that the position feed is
// alive (two hours, or one when this device is the vessel's GPS). The fix it last judged is what
// the screens show of the zone: never a newer one it cannot trust.

import type {VesselLocation} from '../../base/events';
import {vesselValue} from '../../vessel/config_keys';
import {readVesselLocation} from '../../vessel/location';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {fixToShow} from '../anchor_watch/anchor_judged';
import {INITIAL_RING, type RingState, stepRing} from '../anchor_watch/anchor_judgement';
import {PHONE_STALE_MINUTES, ZONE_STALE_MINUTES} from '../anchor_watch/stale_fix';
import {unitSystemOf} from '../anchor_watch/texts';
import {activeWatchAlarms, isWatchAlarmSilenced, setWatchAlarm} from '../watch_alarms/watch_alarms';
import {startWatchHost, type Watch, type WatchHostOptions, type WatchTools} from '../watch_alarms/watch_host';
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
import {readZoneConfig, type ZoneConfig} from './zone_config';

/** The minutes without a fix after which the zone's feed counts as lost. */
export const zoneStaleMinutes = (src: string | undefined) =>
  src === 'phone' ? PHONE_STALE_MINUTES : ZONE_STALE_MINUTES;

/** Whether the zone's feed is lost: no fix, or none for too long (counted from the fix, not the arming). */
export function zoneFeedLost(lastFixTs: number, now: number, src: string | undefined): boolean {
  if (!lastFixTs) return true;
  return now - lastFixTs > zoneStaleMinutes(src) * 60000;
}

/**
 * The newest fix the running host's ring took, for the vessel and the arming it took it for. It
 * lives as long as the ring does: a reload, like the ring, starts from the next fix judged.
 */
let judged: {vid: string; armedTs: number; fix: VesselLocation} | null = null;

/** The fix the screens show of the armed zone: the position when the watch judges it, else the one it judged. */
export function zoneWatchedFix(zone: ZoneConfig, position: VesselLocation | null): VesselLocation | null {
  const own = judged && judged.vid === readActiveVehicleId() && judged.armedTs === zone.armedTs ? judged.fix : null;
  return fixToShow(position, own);
}

export function startZoneAlarmHost(options: WatchHostOptions = {}) {
  return startWatchHost({kind: 'zone', category: 'security_zone'}, options, zoneWatch);
}

function zoneWatch({engine, log, clock}: WatchTools): Watch {
  let ring: RingState = INITIAL_RING;
  let ringFor: number | null = null;
  let moved = false;
  let feedLost = false;
  let started = false;
  judged = null;

  const evaluate = (fix?: VesselLocation) => {
    const zone = readZoneConfig();
    if (!zone && (!started || ringFor !== null)) removeLocationHolder('zone');
    started = true;
    const now = clock();
    if (!zone) {
      ringFor = null;
      judged = null;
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
    // A new arming judges afresh, from the last position the vessel has; after that only a new
    // position is judged (a change of settings brings none).
    const fresh = ringFor !== zone.armedTs;
    if (fresh) {
      ring = INITIAL_RING;
      ringFor = zone.armedTs;
      judged = null;
    }
    const position = fix ?? (fresh ? readVesselLocation() : null);
    if (!position) return;
    const step = stepRing(ring, zone, position);
    // Only a fix the ring took shows the feed alive (an older one, sent again, does not), and is
    // the one the screens show.
    if (step.state !== ring) {
      feedLost = false;
      judged = {vid: readActiveVehicleId(), armedTs: zone.armedTs, fix: position};
    }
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

  const stop = () => {
    judged = null;
  };

  return {evaluate, checkFeed, stop};
}
