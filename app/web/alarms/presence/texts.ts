// The presence modes' and Away Mode's own words.

import {type UnitSystem, unitDistance} from '../anchor_watch/texts';

// Keyed by presence mode and by mode alarm; presence_modes.ts checks that none is missing.
export const MODE_LABELS = {
  aboard: {label: 'Aboard', icon: '🚤'},
  away: {label: 'Away', icon: '👋'},
  anchor: {label: 'Anchor', icon: '⚓'},
} as const;

export const MODE_ALARM_LABELS = {
  flood: 'High water',
  battery: 'Low battery',
  volume: 'Water volume limit',
  moved: 'Vessel moved',
  valve: 'Valve opened',
  drag: 'Anchor drag',
} as const;

export const NOTHING_ARMED = 'Nothing armed.';
export const ZONE_ARMED = 'Vessel moved alarm armed at the current position — ';
export const ZONE_UNAVAILABLE = 'Vessel moved alarm NOT armed — it needs a position and a GPS source.';
export const ZONE_OFF = 'Vessel moved alarm off.';
export const ANCHOR_ARMED = 'Anchor drag alarm armed at the current position — ';
export const ANCHOR_ARMED_REST = '; adjust it on the Anchor Watch screen.';
export const ANCHOR_UNAVAILABLE = 'Anchor drag alarm NOT armed — it needs a live GPS fix.';
export const ANCHOR_OFF = 'Anchor drag alarm off.';

// In the vessel's one unit system, as every figure beside them.
export const MOVED_TITLE = 'VESSEL MOVED';
export const movedMessage = (d: number, radiusM: number, unit: UnitSystem) =>
  `Vessel is ${unitDistance(d, unit)} from where it was left — outside its ${unitDistance(radiusM, unit)} area.`;
export const SILENCED_MOVED_PREFIX = 'VESSEL MOVED (silenced): ';
export const backInsideMessage = (radiusM: number, d: number, unit: UnitSystem) =>
  `VESSEL MOVED: back inside its ${unitDistance(radiusM, unit)} area (${unitDistance(d, unit)} from where it was left).`;
export const AWAY_OFF = 'Away Mode off — the vessel moved alarm is cleared.';
export const ZONE_FEED_LOST_TITLE = 'Away Mode: GPS feed lost';
export const zoneFeedLostBody = (minutes: number) =>
  `No position fix in over ${minutes} minutes — Away Mode cannot see the vessel move. Check the GPS source.`;

export const NO_GPS_TITLE = 'This vessel has no GPS source';
export const useThisDeviceText = (wording: string, what: string) =>
  `Use ${wording} ${what}? It gives the vessel a position from this device — nothing is added to the boat, and it switches off when you're done.`;
export const USE_THIS_DEVICE_NOTE =
  'It works while the app is open on this device — locking the screen can stop position updates.';
export const useThisDeviceButton = (wording: string) => `📱 Use ${wording}`;
export const ADD_GPS_SOURCE = 'Add a GPS source';
export const thisDeviceOn = (wording: string) =>
  `📱 ${wording.charAt(0).toUpperCase()}${wording.slice(1)} is on for this vessel.`;
export const TURN_OFF = 'Turn off';
/** Asked for, but refused or failing: not on, and why. */
export const thisDeviceNotOn = (wording: string, problem: string) =>
  `📱 ${wording.charAt(0).toUpperCase()}${wording.slice(1)} is not reaching this vessel: ${problem}`;
export const STOP_USING_IT = 'Stop using it';

export const AWAY_MODE = 'Away Mode';
export const POSITION_SOURCE = 'Position source: ';
export const NOT_AVAILABLE_YET = 'Not available yet';
/** The card of what is still to come, named apart from the live mode selector above it. */
export const AUTOMATIC_AWAY_MODE = 'Automatic Away Mode';
export const AUTOMATIC_HALF =
  "The mode selector above is live. What's still coming is the automatic half — the vessel working out for itself whether anyone is aboard.";
export const AUTOMATIC_POINTS = [
  'The mode picked up automatically from activity on the vessel instead of a click.',
  'More signals keyed off the mode as devices arrive (motion, door sensors).',
  'Automations that key off the mode — a schedule that only runs while the boat is in Away Mode.',
];

export const EXIT_AWAY_MODE = 'Exit Away Mode';
export const PRESENCE_COLOURS = {aboard: '#4ade80', away: '#fbbf24', anchor: '#60a5fa'} as const;
export const WHERE_IT_WAS_LEFT = 'Where it was left';
export const FIGURES = {
  moved: 'Vessel moved',
  radius: 'Radius',
  from: 'From where it was left',
  setFrom: 'Position set from',
  armedFor: 'Armed for',
  anchor: 'Anchor watch',
  position: 'Position',
  lastFix: 'Last fix',
} as const;
export const MOVED_STATES = {off: 'Off', armed: 'Armed', moved: 'Moved'} as const;
export const HAS_MOVED = '🛡️ The vessel has moved from where it was left.';
export const AWAY_FEED_LOST = "⚠️ No recent fix — Away Mode can't see the vessel move. Check the GPS source.";
export const setsTo = (label: string, summary: string) => `Sets the vessel to ${label}. ${summary}`;
export const turnsMovedOff = (radius: string) => `Turns the vessel moved alarm off (${radius}).`;
export const leavesMoved = (radius: string) =>
  `Leaves the vessel moved alarm exactly as it is — already armed (${radius}).`;
export const watchesMoving = (radius: string) =>
  `Watches for the vessel moving — a ${radius} circle around where it is now (the green ring). Leave that circle and this device alarms, which is what catches a boat being taken off a dock.`;
export const WILL_NOT_WATCH = 'Will NOT watch for the vessel moving: that needs a position and a GPS source.';
export const turnsDragOff = (radius: string) => `Turns the anchor drag alarm off (${radius}).`;
export const AWAY_FOOTER = "Watching on this device while the app is open. The away (cloud) alarm isn't available yet.";
export const anchorArmedFigure = (radius: string) => `Armed · ${radius}`;
export const NONE = 'none';
export const NONE_YET = 'none yet';
export const OPEN_LOCATION_SETTINGS = '🔓 Open Location Settings';
/** What a role without the right may not do to the mode and its watch. */
export const MODE_CONTROLS = "switch the vessel's mode or arm its watches";
