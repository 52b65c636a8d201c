// The words of the watch alarms, the event logs and the two banners.

import type {WatchAlarmKind} from './watch_alarms';

export const WATCH_ALARM_LABELS: Readonly<Record<WatchAlarmKind, {label: string; icon: string}>> = {
  anchor: {label: 'Anchor alarm', icon: '⚓'},
  'anchor-warn': {label: 'Anchor warning', icon: '⚓'},
  zone: {label: 'Away Mode', icon: '🛡️'},
  offline: {label: 'Valve link lost', icon: '📡'},
};

export const silencedUntilTime = (time: string) => ` (silenced until ${time})`;
export const SILENCED_UNTIL_RESTORED = ' (silenced until restored)';
export const STARTED = ' · started ';
export const SILENCE_UNTIL_RESTORED = '🔕 Silence until restored';
export const SILENCE_15_MIN = '🔕 Silence 15 min';

export const WATCH_LOG_NAME = 'Anchor & Away Mode watch';

export const SILENT_MODE = 'Silent mode — ';
/** The header's reminder while quiet mode is on, which stays when its banner is hidden. */
export const quietModeOn = (label: string) => `Quiet Mode is on: ${label}`;
/** After an alarm's row whose sound the quiet mode keeps off. */
export const NO_SOUND_QUIET = ' · 🔕 no sound (Quiet Mode)';
export const HIDE_QUIET_BANNER = 'Hide until the app is next opened';
export const SOUND_OFF = '🔇 The alarm sound is off — this browser plays sound only after a click.';
export const TURN_SOUND_ON = '🔊 Turn the sound on';
