// The anchor watch's own words and figures.

import {formatAge} from '../../vessel/location';
import type {Heartbeat} from '../live_feed/live_reply';
import type {FeedState} from './anchor_judgement';

export function formatWatchDistance(metres: number): string {
  if (metres >= 1000) return `${(metres / 1000).toFixed(1)} km`;
  return `${Math.round(metres)} m (${Math.round(metres * 3.28084)} ft)`;
}

export function formatArmedFor(armedTs: number, now: number): string {
  const minutes = Math.round((now - armedTs) / 60000);
  if (minutes < 1) return 'just armed';
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours < 24) return rest === 0 ? `${hours} h` : `${hours} h ${rest} min`;
  return `${Math.floor(hours / 24)} d ${hours % 24} h`;
}

function checkInAge(ms: number): string {
  const seconds = Math.max(0, Math.round(ms / 1000));
  if (seconds < 60) return `${seconds} s ago`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min ago`;
  return `${Math.round(minutes / 60)} h ago`;
}

/** The "Last fix" figure: the hub's check-in when it judges the watch, else the last fix's age. */
export function watchFeedText(
  feed: {state: FeedState; source: 'heartbeat' | 'fix'},
  heartbeat: Heartbeat | null,
  fixAt: number | null,
  now: number,
): string {
  if (feed.source === 'heartbeat' && heartbeat) {
    const age = checkInAge(now - heartbeat.at);
    if (feed.state === 'lost') return `no check-in for ${age}`;
    const parts = [`checked in ${age}`];
    if (typeof heartbeat.distFromCenterM === 'number' && Number.isFinite(heartbeat.distFromCenterM)) {
      parts.push(`${Math.round(heartbeat.distFromCenterM)} m from anchor`);
    }
    if (feed.state === 'unreliable') parts.push('fix unreliable');
    return parts.join(' · ');
  }
  return fixAt ? formatAge(fixAt, now) : 'none yet';
}

export const ANCHOR_TITLE = 'ANCHOR DRAGGING';
export const dragMessage = (d: number, radiusM: number) =>
  `Vessel is ${d} m from the anchor point — outside the ${radiusM} m swing radius.`;
export const SILENCED_DRAG_PREFIX = 'ANCHOR DRAGGING (silenced): ';
export const warnMessage = (d: number, warnRadiusM: number, radiusM: number) =>
  `Vessel is ${d} m out — past the ${warnRadiusM} m warning ring (alarm at ${radiusM} m).`;
export const WARN_PREFIX = 'ANCHOR WARNING: ';
export const holdingMessage = (radiusM: number, d: number) =>
  `ANCHOR HOLDING: back inside the ${radiusM} m swing radius (${d} m from the anchor point).`;
export const REDROPPED = 'Anchor re-dropped — the drag alarm is cleared.';
export const DISARMED = 'Anchor watch disarmed — the drag alarm is cleared.';
export const BACKGROUND_WARNING =
  'This device cannot watch in the background. Your anchor watch will stop when the screen turns off.';
export const FEED_LOST_TITLE = 'Anchor watch: GPS feed lost';
export const feedLostBody = (minutes: number) =>
  `No position fix in over ${minutes} minutes — the anchor alarm cannot see the vessel move. Check the GPS source.`;
