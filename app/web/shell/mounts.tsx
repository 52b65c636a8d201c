// Where the Parts that build on the frame plug in: the screens of the views table (each loaded on
// demand), the banners and bars of the frame in their order, the dashboard's section content, and
// the background services every screen needs. A screen not yet built shows its stand-in.

import {type ComponentType, type LazyExoticComponent, lazy} from 'react';

import type {SectionId} from '../vessel/systems_sections';
import type {View} from './views';

type Screen = LazyExoticComponent<ComponentType>;

const pending = (view: View): Screen =>
  lazy(async () => {
    const {PendingScreen} = await import('./PendingScreen');
    return {default: () => <PendingScreen view={view} />};
  });

/** Every view but the dashboard, which stays mounted; each loads when first opened. */
export const SCREENS: Readonly<Record<Exclude<View, 'systems'>, Screen>> = {
  alerts: pending('alerts'),
  friends: pending('friends'),
  trips: pending('trips'),
  'trip-settings': pending('trip-settings'),
  settings: pending('settings'),
  account: pending('account'),
  help: pending('help'),
  hub: pending('hub'),
  anchor: pending('anchor'),
  underway: pending('underway'),
  away: pending('away'),
  quiet: pending('quiet'),
};

/** The frame's slots, top to bottom; an empty slot shows nothing. */
export interface FrameSlots {
  alarmBanners: ComponentType[];
  quietBanner: ComponentType[];
  notificationBanner: ComponentType[];
  /** Shown only in the hub-served copy. */
  hubSessionBanner: ComponentType[];
  /** Hidden while underway. */
  tripBanner: ComponentType[];
  /** The link handlers and the dialogs they open. */
  dialogs: ComponentType[];
  /** Shown when `lt_event_sim` is "1", never to the demo account. */
  simulatorBar: ComponentType[];
  alarmSheet: ComponentType[];
}

export const FRAME_SLOTS: FrameSlots = {
  alarmBanners: [],
  quietBanner: [],
  notificationBanner: [],
  hubSessionBanner: [],
  tripBanner: [],
  dialogs: [],
  simulatorBar: [],
  alarmSheet: [],
};

/** The content of a dashboard section; a section without one shows its title. */
export const SECTION_CONTENT: Partial<Record<SectionId, ComponentType>> = {};

/** A service that runs on every screen while the app is open: started on mount, stopped on unmount. */
export interface BackgroundService {
  name: string;
  start: () => () => void;
}

/** In the order they start: push registration, local sensor events, position sources, voyages, … */
export const BACKGROUND_SERVICES: BackgroundService[] = [];
