// The alarm engine's and the quiet mode's own words.

// Keyed by quiet mode; quiet_mode.ts checks that every mode has its label.
export const QUIET_MODE_LABELS = {
  all: 'Silence all Alarms',
  non_emergency: 'Silence non-Emergency alarms',
  standard: 'Standard Notifications',
} as const;

export const SIGN_IN_FIRST = 'Sign in first.';

/** The console's word for a tone the web audio interface could not play. */
export const AUDIO_FAILED = 'AudioContext failed:';

/** The console's word for a system notification that could not be shown. */
export const NOTIFICATION_FAILED = 'Notification failed:';
