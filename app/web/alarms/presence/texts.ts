// The presence modes' and Away Mode's own words.

import type {ModeAlarm, PresenceMode} from './presence_modes';

export const MODE_LABELS: Readonly<Record<PresenceMode, {label: string; icon: string}>> = {
  aboard: {label: 'Aboard', icon: '🚤'},
  away: {label: 'Away', icon: '👋'},
  anchor: {label: 'Anchor', icon: '⚓'},
};

export const MODE_ALARM_LABELS: Readonly<Record<ModeAlarm, string>> = {
  flood: 'High water',
  battery: 'Low battery',
  volume: 'Water volume limit',
  moved: 'Vessel moved',
  valve: 'Valve opened',
  drag: 'Anchor drag',
};

export const NOTHING_ARMED = 'Nothing armed.';
export const ZONE_ARMED = 'Vessel moved alarm armed at the current position — ';
export const ZONE_UNAVAILABLE = 'Vessel moved alarm NOT armed — it needs a position and a GPS source.';
export const ZONE_OFF = 'Vessel moved alarm off.';
export const ANCHOR_ARMED = 'Anchor drag alarm armed at the current position — ';
export const ANCHOR_ARMED_REST = '; adjust it on the Anchor Watch screen.';
export const ANCHOR_UNAVAILABLE = 'Anchor drag alarm NOT armed — it needs a live GPS fix.';
export const ANCHOR_OFF = 'Anchor drag alarm off.';

export const MOVED_TITLE = 'VESSEL MOVED';
export const movedMessage = (d: number, radiusM: number) =>
  `Vessel is ${d} m from where it was left — outside its ${radiusM} m area.`;
export const SILENCED_MOVED_PREFIX = 'VESSEL MOVED (silenced): ';
export const backInsideMessage = (radiusM: number, d: number) =>
  `VESSEL MOVED: back inside its ${radiusM} m area (${d} m from where it was left).`;
export const AWAY_OFF = 'Away Mode off — the vessel moved alarm is cleared.';
export const ZONE_FEED_LOST_TITLE = 'Away Mode: GPS feed lost';
export const zoneFeedLostBody = (minutes: number) =>
  `No position fix in over ${minutes} minutes — Away Mode cannot see the vessel move. Check the GPS source.`;
