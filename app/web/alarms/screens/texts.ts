// The words of the Alerts and Quiet Mode screens.

import type {LogType} from '../engine/alarm_engine';

export const BACK_TO_VESSEL = '← Vessel';
export const ALERTS_TITLE = 'Alerts';
export const NOTIFICATION_PREFERENCES = '🔔 Notification preferences';
export const activeNowTitle = (count: number) => `Active now (${count})`;
export const needsAttentionTitle = (count: number) => `Needs attention (${count})`;
export const ALL_NORMAL = '✅ All systems normal';
export const ALL_NORMAL_REST = ' — no active issues in the last 24 hours.';
export const STARTED = 'started ';
export const NOW = 'now';
export const RECENT_EVENTS = 'Recent events';
export const NO_EVENTS = "No events recorded yet across this vessel's devices.";
export const YOUR_MARINA = 'Your marina';
export const MARINA = 'Marina';
export const acknowledgedBy = (marina: string, time: string) => `Acknowledged by ${marina} staff · ${time}`;

export const EVENT_STYLES: Readonly<Record<LogType, {icon: string; colour: string}>> = {
  danger: {icon: '🚨', colour: '#b3271b'},
  warning: {icon: '⚠️', colour: '#8a5300'},
  success: {icon: '✅', colour: '#0b7a4c'},
  info: {icon: 'ℹ️', colour: 'var(--text-secondary)'},
};

export const EXIT_QUIET_MODE = 'Exit Quiet Mode';
export const QUIET_MODE = 'Quiet Mode';
export const NOTIFICATIONS = 'Notifications';
export const COULD_NOT_SAVE = 'Could not save.';
/** The second press that silences even the emergency alarms. */
export const TAP_AGAIN_TO_SILENCE_ALL = 'Click again to silence every alarm';
