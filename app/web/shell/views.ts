// The app's screens (the `view`), how each is framed (header, tab bar, the tab it lights), the tab
// bar's tabs, and the link words that open a screen, from a start link (`?view=…`), the
// "navigate_view" event or a dashboard card.

import type {SectionId} from '../vessel/systems_sections';

export const VIEWS = [
  'systems',
  'alerts',
  'friends',
  'trips',
  'trip-settings',
  'settings',
  'account',
  'help',
  'hub',
  'anchor',
  'underway',
  'away',
  'quiet',
] as const;

export type View = (typeof VIEWS)[number];

export type TabId = 'systems' | 'friends' | 'trips';

interface Frame {
  header: boolean;
  /** Full screen: no header and no tab bar. */
  fullScreen: boolean;
  /** The tab lit while the view shows; null for none. */
  tab: TabId | null;
}

export const FRAMES: Readonly<Record<View, Frame>> = {
  systems: {header: true, fullScreen: false, tab: 'systems'},
  alerts: {header: true, fullScreen: false, tab: 'systems'},
  friends: {header: false, fullScreen: false, tab: 'friends'},
  trips: {header: false, fullScreen: false, tab: 'trips'},
  'trip-settings': {header: false, fullScreen: false, tab: 'trips'},
  settings: {header: true, fullScreen: false, tab: null},
  account: {header: true, fullScreen: false, tab: null},
  help: {header: true, fullScreen: false, tab: null},
  hub: {header: true, fullScreen: false, tab: null},
  anchor: {header: false, fullScreen: true, tab: null},
  underway: {header: false, fullScreen: true, tab: null},
  away: {header: false, fullScreen: true, tab: null},
  quiet: {header: false, fullScreen: true, tab: null},
};

export const TABS: readonly {id: TabId; icon: string; label: string}[] = [
  {id: 'systems', icon: '📊', label: 'Vessel'},
  {id: 'friends', icon: '🧭', label: 'Community'},
  {id: 'trips', icon: '🗺️', label: 'Trips'},
];

/** What a community-only user may open; anything else shows friends. */
export const COMMUNITY_VIEWS: ReadonlySet<View> = new Set<View>([
  'friends',
  'account',
  'trips',
  'trip-settings',
  'quiet',
  'help',
]);

export function isView(value: unknown): value is View {
  return typeof value === 'string' && (VIEWS as readonly string[]).includes(value);
}

/** Where a link word leads: a view, with the dashboard's section or the settings' tab. */
export interface ScreenTarget {
  view: View;
  section?: SectionId;
  tab?: string;
}

const systems = (section: SectionId): ScreenTarget => ({view: 'systems', section});
const settingsTab = (tab: string): ScreenTarget => ({view: 'settings', tab});

const LINKS: ReadonlyMap<string, ScreenTarget> = new Map<string, ScreenTarget>([
  ...['overview', 'home', 'dashboard', 'systems', 'camera', 'cameras'].map((w) => [w, systems('dashboard')] as const),
  ['fresh_water', systems('water')],
  ['high_water', systems('flood')],
  ...['batteries', 'shore_power', 'switch', 'switches'].map((w) => [w, systems('power')] as const),
  ['environment', systems('environment')],
  ...['gps', 'location'].map((w) => [w, systems('location')] as const),
  ['presence', systems('presence')],
  ...['router', 'network', 'modem', 'connectivity'].map((w) => [w, systems('connectivity')] as const),
  ['alerts', {view: 'alerts'}],
  ...['friend', 'friends', 'social'].map((w) => [w, {view: 'friends'} as ScreenTarget] as const),
  ...['trip', 'trips', 'planner'].map((w) => [w, {view: 'trips'} as ScreenTarget] as const),
  ...['trip-settings', 'trip_settings'].map((w) => [w, {view: 'trip-settings'} as ScreenTarget] as const),
  ...['crew', 'sharing'].map((w) => [w, settingsTab('crew')] as const),
  ...['vehicle', 'vehicles'].map((w) => [w, settingsTab('vehicle')] as const),
  ...['accounts', 'account'].map((w) => [w, {view: 'account'} as ScreenTarget] as const),
  ['devices', settingsTab('devices')],
  ['notifications', settingsTab('notifications')],
  ['settings', {view: 'settings'}],
  ['hub', {view: 'hub'}],
  ...['anchor', 'anchor-watch', 'anchor_watch'].map((w) => [w, {view: 'anchor'} as ScreenTarget] as const),
  ...['underway', 'underway-mode', 'underway_mode'].map((w) => [w, {view: 'underway'} as ScreenTarget] as const),
  ...['away', 'away-mode', 'away_mode'].map((w) => [w, {view: 'away'} as ScreenTarget] as const),
  ...['quiet', 'quiet-mode', 'quiet_mode'].map((w) => [w, {view: 'quiet'} as ScreenTarget] as const),
  ...['help', 'support', 'help-support', 'help_support'].map((w) => [w, {view: 'help'} as ScreenTarget] as const),
]);

/** The screen a link word opens; null for a word the table does not know. */
export function readLink(word: string | null | undefined): ScreenTarget | null {
  return LINKS.get((word ?? '').trim()) ?? null;
}
