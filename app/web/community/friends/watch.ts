// Friend watch: the alert categories a friend may keep an eye on, the windows a boat may ask for,
// how the time left reads, and the checks an ask passes before it is sent.

import {categoryLabel} from '../../vessel/alert_categories';

export const WATCH_CATEGORIES = ['anchor', 'flood', 'battery', 'presence'] as const;
export type WatchCategory = (typeof WATCH_CATEGORIES)[number];

export const WATCH_CATEGORY_LABELS = Object.fromEntries(
  WATCH_CATEGORIES.map((category) => [category, categoryLabel(category)]),
) as Readonly<Record<WatchCategory, string>>;

export const isWatchCategory = (value: unknown): value is WatchCategory =>
  typeof value === 'string' && (WATCH_CATEGORIES as readonly string[]).includes(value);

/** Known categories only, each once, in the order given. */
export function watchCategories(value: unknown): WatchCategory[] {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter(isWatchCategory))];
}

const HOUR_MS = 3600_000;
const DAY_MS = 24 * HOUR_MS;

/** The stored end of a watch asked "Until I turn it off". */
export const UNTIL_OFF_END = 8_640_000_000_000_000;

export interface WatchWindow {
  label: string;
  /** Null for "Until I turn it off". */
  ms: number | null;
}

export const WATCH_WINDOWS: readonly WatchWindow[] = [
  {label: '1 hour', ms: HOUR_MS},
  {label: '2 hours', ms: 2 * HOUR_MS},
  {label: '6 hours', ms: 6 * HOUR_MS},
  {label: '12 hours', ms: 12 * HOUR_MS},
  {label: '24 hours', ms: DAY_MS},
  {label: '2 days', ms: 2 * DAY_MS},
  {label: '1 week', ms: 7 * DAY_MS},
  {label: '1 month', ms: 30 * DAY_MS},
  {label: '1 year', ms: 365 * DAY_MS},
  {label: 'Until I turn it off', ms: null},
];
export const DEFAULT_WATCH_WINDOW = '24 hours';

export function watchWindow(label: string): WatchWindow {
  return WATCH_WINDOWS.find((w) => w.label === label) ?? (WATCH_WINDOWS[4] as WatchWindow);
}

/** "until turned off", "expired", "2d left", "5h left", "12m left". */
export function watchTimeLeft(end: number, now: number): string {
  if (end >= UNTIL_OFF_END) return 'until turned off';
  if (end <= now) return 'expired';
  const minutes = Math.ceil((end - now) / 60_000);
  if (minutes >= 2880) return `${Math.floor(minutes / 1440)}d left`;
  if (minutes >= 60) return `${Math.floor(minutes / 60)}h left`;
  return `${minutes}m left`;
}

/** The first reason an ask cannot be sent; null when it can. */
export function watchAskProblem(friendUids: readonly string[], categories: readonly string[]): string | null {
  if (friendUids.length === 0) return 'Pick a friend to ask.';
  if (categories.length === 0) return 'Choose at least one alert for them to watch.';
  if (!categories.every(isWatchCategory)) return 'Those alerts can’t be watched by a friend.';
  return null;
}

export const categoryList = (categories: readonly WatchCategory[]) =>
  categories.map((c) => WATCH_CATEGORY_LABELS[c]).join(', ');
