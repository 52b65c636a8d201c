// What the systems dashboard says, word for word.

import type {Level} from '../../ui/MetricCard';

export type {Level};

export const LEVEL_ORDER: readonly Level[] = ['crit', 'warn', 'ok', 'none'];

export const LEVEL_WORDS: Readonly<Record<Level, {word: string; color: string}>> = {
  crit: {word: 'Alert', color: '#b3271b'},
  warn: {word: 'Attention', color: '#8a5300'},
  ok: {word: 'Normal', color: '#0b7a4c'},
  none: {word: 'No data', color: '#64748b'},
};

export const DEFAULT_VESSEL_NAME = 'My Vessel';
export const LIVE_DASHBOARD = 'Live systems dashboard';
export const CUSTOMIZE = '⚙️ Customize';
export const DONE = '✓ Done';
export const MOVE_EARLIER = 'Move earlier';
export const MOVE_LATER = 'Move later';
export const DOUBLE_WIDTH = 'Double width';
export const HIDE_TILE = 'Hide tile';
export const EDIT_HINT = '← → to reorder · ↔ for double width · 🚫 to hide';
export const RESET_LAYOUT = '↺ Reset layout';
export const PAGES = 'Pages';
export const HISTORY = 'History';
export const hiddenCount = (n: number) => `Hidden (${n})`;
export const unhideLabel = (name: string) => `👁 ${name}`;
export const pageToggleLabel = (shown: boolean, label: string) => `${shown ? 'Hide' : 'Show'} ${label} page button`;
export const NO_DEVICES = 'No devices yet. Add devices in Settings → Devices to populate your dashboard.';
export const NO_DEVICES_YET = 'No devices yet.';
export const ALL_HIDDEN_BEFORE = 'Every tile is hidden. Use ';
export const ALL_HIDDEN_AFTER = ' to bring some back.';
export const VIEW_ALL = 'View all →';
export const NO_EVENTS = 'No events recorded yet.';
export const RECENT_ACTIVITY = 'Recent activity';
export const SYSTEM_STATUS = 'System status';
export const NOTHING_TO_WATCH = 'Nothing to watch yet';
const NOTHING_TO_WATCH_LOWER = 'nothing to watch yet';
export const NO_DEVICES_STATUS =
  'No devices to watch yet. Add a sensor, a valve, a hub or a router and its status shows here.';
export const ADD_A_DEVICE = '➕ Add a device';
export const NOT_CONNECTED = 'Not connected';

/** "Bilge is not reporting", "Bilge and Galley are not reporting", "Bilge and 2 more are not reporting". */
export function notReporting(names: readonly string[]): string {
  const [first, second] = names;
  if (names.length === 1) return `${first} is not reporting`;
  if (names.length === 2) return `${first} and ${second} are not reporting`;
  return `${first} and ${names.length - 1} more are not reporting`;
}

/** Every name: "Bilge, Galley and Hub are not reporting". */
function allNotReporting(names: readonly string[]): string {
  if (names.length <= 2) return notReporting(names);
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]} are not reporting`;
}

/** The status chip: its text and its label for assistive technology. */
export function chipText(
  attention: number,
  warnings: number,
  tiles = 1,
  unreported: readonly string[] = [],
): {text: string; label: string} {
  // With no device at all there is nothing that could be normal: say so, not "all systems normal".
  if (tiles === 0 && attention === 0) return {text: NOTHING_TO_WATCH, label: `Open alerts — ${NOTHING_TO_WATCH_LOWER}`};
  if (attention > 0) {
    const fact = `${attention} ${attention === 1 ? 'needs' : 'need'} attention`;
    return {text: fact, label: `Open alerts — ${fact}`};
  }
  // Normal only when every device has reported within its freshness limit: say which have not.
  if (unreported.length > 0)
    return {text: notReporting(unreported), label: `Open alerts — ${allNotReporting(unreported)}`};
  if (warnings > 0) return {text: `Normal · ${warnings} active`, label: `Open alerts — ${warnings} active`};
  return {text: 'All systems normal', label: 'Open alerts — all systems normal'};
}

export const ISSUE_ICONS: Readonly<Record<string, string>> = {
  danger: '🚨',
  warning: '⚠️',
  success: '✅',
  info: 'ℹ️',
};

export const NO_POSITION = 'No position yet. Add a GPS source in Settings → Devices.';

/** "12.3456° N, 45.6789° W". */
export function positionPill(lat: number, lon: number): string {
  return `${Math.abs(lat).toFixed(4)}° ${lat < 0 ? 'S' : 'N'}, ${Math.abs(lon).toFixed(4)}° ${lon < 0 ? 'W' : 'E'}`;
}

/** The position card's check of the always-on router GPS sources. */
export const NO_ALWAYS_ON_FIX = 'No always-on GPS source has a fix.';
export const ONE_ALWAYS_ON_FIX = 'Only one always-on GPS source has a fix.';
export const routerUpNoFix = (name: string) => `${name}: Router up, no GPS fix`;
