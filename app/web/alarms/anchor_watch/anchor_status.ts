// What the anchor screens show about the watch now, from the raw distance of the current position
// (the alarms themselves come from the host's ring judgement).

import type {VesselLocation} from '../../vessel/location';
import {activeWatchAlarms, isWatchAlarmSilenced} from '../watch_alarms/watch_alarms';
import type {AnchorConfig} from './anchor_config';
import {distanceM} from './geo';
import type {AnchorBadge} from './texts';

export interface AnchorStatus {
  badge: AnchorBadge;
  /** Whole metres from the anchor point; null without a position. */
  distance: number | null;
  /** The `anchor` watch alarm is going on. */
  alarmPresent: boolean;
  silenced: boolean;
}

export function anchorStatus(config: AnchorConfig | null, position: VesselLocation | null, now: number): AnchorStatus {
  const alarmPresent = activeWatchAlarms().some((alarm) => alarm.kind === 'anchor');
  const silenced = alarmPresent && isWatchAlarmSilenced('anchor', now);
  if (!config) return {badge: 'Off', distance: null, alarmPresent, silenced};
  const distance = position ? Math.round(distanceM(config, position)) : null;
  let badge: AnchorBadge = 'Holding';
  if (alarmPresent || (distance !== null && distance > config.radiusM)) badge = 'Dragging';
  else if (distance !== null && config.warnRadiusM !== undefined && distance > config.warnRadiusM) badge = 'Warning';
  return {badge, distance, alarmPresent, silenced};
}
