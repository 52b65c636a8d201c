// The underway screen's, the voyage history's and the trip banner's own words.

export const UNDERWAY = 'Underway';
export const EXIT_UNDERWAY = 'Exit Underway Mode';
export const CHIPS = {
  off: 'Off',
  stale: 'No GPS fix',
  active: 'Trip active',
  elsewhere: 'Trip on another device',
} as const;
/** While another of the crew's devices records a trip of the vessel. */
export const underwayElsewhere = (name: string, started: string) =>
  `${name ? `“${name}”` : 'A trip'} is under way, recorded by another device since ${started}. Its figures show there, and it appears in Voyage history when it ends.`;
export const INTRO_START = 'Underway Mode keeps this screen on, so the app stays in the foreground';
export const introMiddle = (holderOn: boolean, wording: string) =>
  holderOn ? ` and ${wording} keeps reporting as the vessel's GPS` : ' and the vessel’s position keeps updating';
export const INTRO_END = '. The trip stays active — and says so at the top of every page — until you end it.';
export const TRIP_NAME = 'Trip name';
export const OPTIONAL = 'Optional';
export const START_TRIP = '🧭 Start trip';
export const RECORDED_NOTE = 'Recorded as a voyage — it appears in Voyage history when you end the trip.';
export const TRIP_ON_THIS_DEVICE = 'A trip you start is kept on this device only.';
export const WAITING_FOR_GPS = 'Waiting for a GPS fix…';
export const SPEED = 'Speed';
export const COURSE = 'Course ';
export const TRIP_FIGURES = {
  elapsed: 'Elapsed',
  distance: 'Distance',
  average: 'Average',
  top: 'Top speed',
  lastFix: 'Last fix',
  gps: 'GPS',
} as const;
export const STALE_PREFIX = '⚠️ No recent fix — ';
export const STALE_THIS_DEVICE = 'keep the app open with the screen on: this device is the vessel’s GPS.';
export const STALE_SOURCE = 'check the GPS source.';
export const OTHER_VESSEL = 'This trip belongs to another vessel — its track pauses while you are looking at this one.';
export const RECORDING = '● Recording as a voyage';
export const NOT_RECORDING = 'Not recorded as a voyage — only this device keeps its track.';
export const deviceIsGps = (wording: string) =>
  ` · 📱 ${wording.charAt(0).toUpperCase()}${wording.slice(1)} is the vessel's GPS — keep this screen open`;
export const END_TRIP = 'End trip';
export const TAP_AGAIN_TO_END = 'Click again to end trip';
export const FINISHING = 'Finishing…';
export const FINISH_FAILED = 'Could not finish the voyage. Your fixes are still stored on this device — try again.';
export const WARNING_PREFIX = '⚠️ ';
export const TRIP_ENDED = 'Trip ended';
export const tripEndedNamed = (name: string) => `Trip ended · ${name}`;
export const IN_VOYAGE_HISTORY = 'It is kept in Voyage history on the Location page, with its track.';
export const NOT_IN_VOYAGE_HISTORY = 'It was not recorded as a voyage, so these figures are all that is kept of it.';
export const OPEN_VOYAGE_HISTORY = 'Open Voyage history';

export const HISTORY_TITLE = 'Voyage history';
export const HISTORY_CHIPS = {recording: 'Recording', off: 'Off'} as const;
export const STARTED = 'Started';
export const FIXES_RECORDED = 'Fixes recorded';
export const RECORDING_NOTE =
  'Recording on this device while the app is open. A vessel whose only uplink is its router agent reports position to the cloud, but the app is what writes the track — so a closed app is a gap in the line.';
export const END_VOYAGE = 'End voyage';
export const HISTORY_INTRO =
  'Record this passage as a track you can come back to. Positions are taken from the same GPS feed the map and the anchor alarm use.';
export const NAME = 'Name';
export const START_VOYAGE = 'Start voyage';
/** What a role without the right may not do. */
export const RECORD_VOYAGES = 'record voyages';
export const IN_PROGRESS = 'in progress';
export const deleteVoyageLabel = (name: string) => `Delete voyage ${name}`;
export const DELETE_CONFIRM = 'Delete this voyage and its track? This cannot be undone.';
export const VOYAGE_FIGURES = {
  distance: 'Distance',
  duration: 'Duration',
  average: 'Average speed',
  top: 'Top speed',
  fixes: 'Fixes',
  started: 'Started',
} as const;
export const ONE_FIX = 'Only one fix was recorded — not enough for a track.';
export const LOADING_TRACK = 'Loading the track…';
export const NO_VOYAGES = 'No voyages recorded yet.';
export const LOAD_VOYAGES_FAILED = 'Could not load voyages.';
export const LOAD_TRACK_FAILED = 'Could not load that track.';
export const DELETE_FAILED = 'Could not delete that voyage.';

export const BANNER_UNDERWAY = 'Underway';
export const BANNER_RECORDING = 'Voyage recording';
export const OPEN = 'Open ›';
