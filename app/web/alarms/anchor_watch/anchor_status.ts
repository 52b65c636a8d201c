// What the anchor screens show about the watch now: the newest fix of the source it follows, its
// raw distance from the anchor, and whether that fix is current. A watch without a current fix is
// never "Holding": it says it cannot see the vessel (the alarms themselves come from the host's
// ring judgement). A position of another source is named beside it, never judged in its place.

import type {VesselLocation} from '../../base/events';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {activeWatchAlarms, isWatchAlarmSilenced} from '../watch_alarms/watch_alarms';
import type {AnchorConfig} from './anchor_config';
import {followsSource, readJudged, watchedFix} from './anchor_judged';
import {distanceM} from './geo';
import {isFixCurrent} from './stale_fix';
import type {AnchorBadge} from './texts';

export interface AnchorStatus {
  badge: AnchorBadge;
  /** Whole metres from the anchor point by the watched fix; null without one. */
  distance: number | null;
  /** The newest fix of the source the watch follows. */
  fix: VesselLocation | null;
  /** That fix is recent enough to judge the vessel by. */
  current: boolean;
  /** The `anchor` watch alarm is going on. */
  alarmPresent: boolean;
  silenced: boolean;
  /** A live position of another source than the one watched, and its distance from the anchor. */
  other: {src: VesselLocation['src']; distance: number} | null;
}

export interface AnchorStatusOptions {
  devices?: readonly VesselDevice[];
  /** The hub judges these very watches and checked in lately: the watch is seen even on an old fix here. */
  hubWatching?: boolean;
}

export function anchorStatus(
  config: AnchorConfig | null,
  position: VesselLocation | null,
  now: number,
  {devices = [], hubWatching = false}: AnchorStatusOptions = {},
): AnchorStatus {
  const alarmPresent = activeWatchAlarms().some((alarm) => alarm.kind === 'anchor');
  const silenced = alarmPresent && isWatchAlarmSilenced('anchor', now);
  if (!config) return {badge: 'Off', distance: null, fix: null, current: false, alarmPresent, silenced, other: null};
  const fix = watchedFix(config, position, readJudged(readActiveVehicleId(), config.armedTs));
  const distance = fix ? Math.round(distanceM(config, fix)) : null;
  const current = hubWatching || isFixCurrent(fix, devices, now);
  const other =
    position && !followsSource(config, position.src) && position.src !== 'manual' && position.src !== 'device'
      ? {src: position.src, distance: Math.round(distanceM(config, position))}
      : null;
  let badge: AnchorBadge = 'Holding';
  if (alarmPresent) badge = 'Dragging';
  else if (!current || distance === null) badge = 'No recent fix';
  else if (distance > config.radiusM) badge = 'Dragging';
  else if (config.warnRadiusM !== undefined && distance > config.warnRadiusM) badge = 'Warning';
  return {badge, distance, fix, current, alarmPresent, silenced, other};
}
