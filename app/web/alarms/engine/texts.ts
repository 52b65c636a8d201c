// The alarm engine's and the quiet mode's own words.

// Keyed by quiet mode; quiet_mode.ts checks that every mode has its label.
export const QUIET_MODE_LABELS = {
  all: 'Silence all Alarms',
  non_emergency: 'Silence non-Emergency alarms',
  standard: 'Standard Notifications',
} as const;

/** What each mode silences, said where the mode is chosen and where it is in force. */
export const QUIET_MODE_SILENCES = {
  all: 'Nothing sounds on your devices — not even a flood, security, anchor or vessel-moved alarm. Their banners and notifications still show.',
  non_emergency:
    'Routine alarms, such as a valve opening, make no sound. Flood, security, anchor and vessel-moved alarms still sound.',
  standard: 'Every alarm sounds.',
} as const;

/** How long a mode lasts: it is the account's, so it holds everywhere until changed. */
export const QUIET_MODE_UNTIL =
  'The mode holds on every device you are signed in on until you choose another one here.';

export const SIGN_IN_FIRST = 'Sign in first.';

/** The console's word for a tone the web audio interface could not play. */
export const AUDIO_FAILED = 'AudioContext failed:';

/** The console's word for a system notification that could not be shown. */
export const NOTIFICATION_FAILED = 'Notification failed:';
