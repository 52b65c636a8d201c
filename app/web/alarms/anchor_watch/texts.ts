// The anchor watch's own words and figures.

import {formatAge} from '../../vessel/location';
import type {Heartbeat} from '../live_feed/live_reply';
import type {FeedState} from './anchor_judgement';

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

/** Beside a fix the watches do not count: the hub's verdict on it, or an unbounded accuracy. */
export const FIX_UNRELIABLE = 'fix unreliable';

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
    if (feed.state === 'unreliable') parts.push(FIX_UNRELIABLE);
    return parts.join(' · ');
  }
  return fixAt ? formatAge(fixAt, now) : 'none yet';
}

export type UnitSystem = 'imperial' | 'metric';
/** The vessel's unit system (`lt_unit`): anything but "metric" reads imperial, the default. */
export const unitSystemOf = (stored: string | null | undefined): UnitSystem =>
  stored === 'metric' ? 'metric' : 'imperial';
const M_PER_MILE = 1609.344;
/**
 * A distance in one unit system: whole metres (kilometres with one decimal from 1 km on), or whole
 * feet (miles with one decimal from a mile on).
 */
export function unitDistance(metres: number, unit: UnitSystem): string {
  if (unit === 'metric') return metres >= 1000 ? `${(metres / 1000).toFixed(1)} km` : `${Math.round(metres)} m`;
  return metres >= M_PER_MILE ? `${(metres / M_PER_MILE).toFixed(1)} mi` : `${Math.round(metres * 3.28084)} ft`;
}

// The alarm's sentences speak the vessel's one unit system, as every figure beside them does.
export const ANCHOR_TITLE = 'ANCHOR DRAGGING';
export const dragMessage = (d: number, radiusM: number, unit: UnitSystem) =>
  `Vessel is ${unitDistance(d, unit)} from the anchor point — outside the ${unitDistance(radiusM, unit)} swing radius.`;
export const SILENCED_DRAG_PREFIX = 'ANCHOR DRAGGING (silenced): ';
export const warnMessage = (d: number, warnRadiusM: number, radiusM: number, unit: UnitSystem) =>
  `Vessel is ${unitDistance(d, unit)} out — past the ${unitDistance(warnRadiusM, unit)} warning ring (alarm at ${unitDistance(radiusM, unit)}).`;
export const WARN_PREFIX = 'ANCHOR WARNING: ';
export const holdingMessage = (radiusM: number, d: number, unit: UnitSystem) =>
  `ANCHOR HOLDING: back inside the ${unitDistance(radiusM, unit)} swing radius (${unitDistance(d, unit)} from the anchor point).`;
export const REDROPPED = 'Anchor re-dropped — the drag alarm is cleared.';
export const DISARMED = 'Anchor watch disarmed — the drag alarm is cleared.';
/** Clock times of the watch's notes: hours and minutes. */
export const HOUR_MINUTE: Intl.DateTimeFormatOptions = {hour: '2-digit', minute: '2-digit'};
/** A watch turned off from another device, in every device's log and on its screens. */
export const disarmedBy = (who: string, time: string) => `Anchor watch turned off by ${who} at ${time}.`;
/** Said by the desktop app, where what ends the watch is the app closing or the computer sleeping. */
export const BACKGROUND_WARNING =
  'This computer watches only while Saltwhistler is open. Your anchor watch will stop if the app is closed or the computer sleeps.';
export const FEED_LOST_TITLE = 'Anchor watch: GPS feed lost';
export const feedLostBody = (minutes: number) =>
  `No position fix in over ${minutes} minutes — the anchor alarm cannot see the vessel move. Check the GPS source.`;

export const EXIT_ANCHOR_WATCH = 'Exit Anchor Watch';
export const ANCHOR_WATCH_CHIP = 'Anchor Watch';
export type AnchorBadge = 'Off' | 'Holding' | 'Warning' | 'Dragging' | 'No recent fix';
export const SILENCED_SUFFIX = ' · silenced';
export const SILENCE_ALARM = '🔕 Silence alarm';
export const FROM_ANCHOR = 'From anchor';
export const fromAnchorDetail = (ring: string) => `alarm at ${ring}`;
export const ANCHOR_FIGURES = {
  alarmRing: 'Alarm ring',
  warnRing: 'Warning ring',
  accuracy: 'GPS accuracy',
  lastFix: 'Last fix',
  armedFor: 'Armed for',
  source: 'Source',
} as const;
export const OFF = 'off';
export const DASH = '—';
export const SCREEN_FEED_LOST = "⚠️ No recent fix — the watch can't see the vessel move. Check the GPS source.";
export const ADJUST_RINGS = '⟲ Adjust rings';
export const DONE = 'Done';
export const REDROP_HERE = '⚓ Re-drop here';
export const DISARM = 'Disarm';
export const TAP_AGAIN_TO_DISARM = 'Click again to disarm';
export const ALARM_RING = 'Alarm ring';
export const WARNING_RING = 'Warning ring';
export const WARNING_RING_NOTE = '— a heads-up beep before the alarm';
export const WARNING_AT = 'Warning at';
export const SET_THE_CIRCLE =
  "Set the swing circle against the chart — scope out, plus slack — then drop the anchor. You'll get an alarm on this device if the vessel drifts outside it.";
export const DROP_AND_ARM = '⚓ Drop anchor & arm';
export const armsFrom = (label: string, acc: string | undefined) =>
  `Arms from ${label}${acc === undefined ? '' : ` (±${acc})`} · watches on this device · the away (cloud) alarm isn't available yet`;
export const WAITING_FOR_FIX = 'Waiting for a live GPS fix';
/** A live source whose newest fix is too old to arm from. */
/** Arming (or re-dropping) on a fix that is no longer current asks first. */
export const oldFixQuestion = (label: string, age: string) =>
  `The newest fix from ${label} is from ${age}, so the vessel may have moved since. Drop the anchor where that fix puts it?`;
export const DROP_THERE = '⚓ Drop it there';
export const CANCEL = 'Cancel';
/** The watched distance beside the age of the fix it comes from, once that fix is no longer current. */
export const distanceAsOf = (distance: string, age: string) => `${distance} · ${age}`;
/** A live position of another source than the one the watch judges. */
export const otherSourceNote = (other: string, distance: string, watched: string) =>
  `${other} also reports a position, ${distance} from the anchor. The watch judges ${watched} only — re-drop the anchor to watch from ${other}.`;
export const staleFixDetail = (age: string) =>
  `The newest fix is from ${age}, older than the 10 minutes the watch allows, so it can't arm from it.`;
export const UNTRUSTED_FIX_DETAIL =
  "The newest fix is marked unreliable — too weak a GPS fix to tell where the vessel is — so the watch can't arm from it.";
/** Why the watch can't arm from the newest live fix: one it can't trust, or one too old. */
export const cannotArmDetail = (untrusted: boolean, age: string) =>
  untrusted ? UNTRUSTED_FIX_DETAIL : staleFixDetail(age);
export const WAITING_FOR_FIX_DETAIL =
  "The watch arms from a reporting GPS source. A manual pin can't move, so it can't be watched.";
export const CANNOT_REACH_CLOUD_ALARM =
  "This device can't reach the cloud alarm right now, so nobody ashore will be alerted if the boat drifts. The alarm on this device still works.";
export const TRY_AGAIN = 'Try again';
export const ANCHOR_MARKER = 'Anchor';

export const ANCHOR_CARD_TITLE = 'Anchor alarm';
/** The dashboard's line of the armed watch. */
export function anchorLine(badge: AnchorBadge, distance: string | null, age: string | null): string {
  if (badge === 'No recent fix')
    return `⚓ Anchor watch: no recent fix — it can't see the vessel move${age ? ` (last fix ${age})` : ''}.`;
  return `⚓ Anchor watch: ${badge}${distance === null ? '' : ` · ${distance} from the anchor`}`;
}
export const CARD_FIGURES = {
  distance: 'Distance from anchor',
  alarmRing: 'Alarm ring',
  warnRing: 'Warning ring',
  via: 'Watching via',
  lastFix: 'Last fix',
} as const;
export const watchingVia = (label: string, age: string) => `${label} · armed ${age}`;
export const CARD_FEED_LOST = "⚠️ No recent fix — the alarm can't see the vessel move. Check the GPS source.";
export const CARD_WATCHING_NOTE =
  "Watching on this device while the app is open. The away (cloud) alarm isn't available yet.";
export const OPEN_ANCHOR_WATCH = '⚓ Open Anchor Watch';
export const OPEN_ANCHOR_WATCH_PLAIN = 'Open Anchor Watch';
export const CARD_INTRO =
  "Drop the anchor point at the current position and set the swing radius — scope out, plus slack. You'll get an alarm on this device if the vessel drifts outside it.";
/** The ring fields take the vessel's unit: metres, or feet. */
export const ringFieldUnit = (unit: UnitSystem) => (unit === 'metric' ? 'm' : 'ft');
export const alarmRingField = (unit: UnitSystem) => `Alarm ring (${ringFieldUnit(unit)})`;
export const warningRingField = (unit: UnitSystem) => `Warning ring (${ringFieldUnit(unit)})`;
export const ARM_ANCHOR_ALARM = '⚓ Arm anchor alarm';
export const CARD_RINGS_NOTE =
  'The warning ring (optional, inside the alarm ring) gives a heads-up beep before the alarm sounds. Both rings show on the map above while armed.';
export const CARD_WAITING =
  "Waiting for a live GPS fix. The alarm arms from a reporting GPS source — a manual pin can't move, so it can't be watched.";
/** What a role without the right may not do to the anchor watch. */
export const ANCHOR_CONTROLS = 'arm, move or disarm the anchor watch';
