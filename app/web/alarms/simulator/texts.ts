// The event simulator bar's words and the rule of when it shows.

import {isDemoEmail} from '../../vessel/demo';

export const SIMULATOR_FLAG_KEY = 'lt_event_sim';
export const SIMULATOR_COLLAPSED_KEY = 'lt_sim_collapsed';

export const TITLE_ICON = '🧪 ';
export const TITLE = 'Event simulator';
export const TITLE_REST = ' (testing) — fire an event:';
export const FIRE_ALL_BUTTON = '⚡ Fire all';
export const FIRE_ALL_LABEL = 'All events';
export const RESET_BUTTON = '↺ Reset';
export const RESET_LABEL = 'Reset';
export const HIDE = 'Hide ▴';
export const SHOW = 'Show ▾';
export const LAST_FIRED_MS = 1800;

export const CATEGORY_ORDER = [
  {category: 'Water', icon: '💧'},
  {category: 'Power', icon: '🔋'},
  {category: 'Flood', icon: '🚨'},
  {category: 'Climate', icon: '🌡️'},
] as const;

export const TONE_COLOURS = {danger: '#b3271b', warning: '#f59e0b', success: '#0b7a4c', info: '#0b7a4c'} as const;

/** The screens on which the bar never shows. */
export const VIEWS_WITHOUT_SIMULATOR: ReadonlySet<string> = new Set([
  'friends',
  'trips',
  'trip-settings',
  'anchor',
  'underway',
  'away',
  'quiet',
]);

/** The bar shows for a tester who set the flag, never to the demo account, and not on every screen. */
export function simulatorVisible(flag: string | null, email: string | null, view: string): boolean {
  return flag === '1' && !isDemoEmail(email) && !VIEWS_WITHOUT_SIMULATOR.has(view);
}
