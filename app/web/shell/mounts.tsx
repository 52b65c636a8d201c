// Where the Parts that build on the frame plug in: the screens of the views table (each loaded on
// demand), the banners and bars of the frame in their order, the dashboard's section content, and
// the background services every screen needs. A screen not yet built shows its stand-in.

import {type ComponentType, type LazyExoticComponent, lazy} from 'react';

import {startAnchorAlarmHost} from '../alarms/anchor_watch/anchor_alarm_host';
import {startQuietModeService} from '../alarms/engine/quiet_mode';
import {startZoneAlarmHost} from '../alarms/presence/zone_alarm_host';
import {EventSimulatorBar} from '../alarms/simulator/EventSimulatorBar';
import {startTrackRecorder, startVoyageFixRecorder} from '../alarms/trips/trip_recorders';
import {QuietModeBanner} from '../alarms/watch_alarms/QuietModeBanner';
import {WatchAlarmBanner} from '../alarms/watch_alarms/WatchAlarmBanner';
import {cloudSession} from '../cloud/session';
import {startPositionPublisher} from '../community/friends/position_publisher';
import {PairingDialog} from '../community/profile/PairingDialog';
import {StatusPageOpener} from '../community/profile/StatusPageOpener';
import type {SectionId} from '../vessel/systems_sections';
import {navigation, openScreen} from './navigation';
import {isView, type View} from './views';

/** What a screen or a slot of the frame is told. */
export interface FrameContext {
  /** The view shown. */
  view: View;
  /** The signed-in account's address. */
  email: string | null;
  communityOnly: boolean;
}

type Screen = LazyExoticComponent<ComponentType<FrameContext>>;

const pending = (view: View): Screen =>
  lazy(async () => {
    const {PendingScreen} = await import('./PendingScreen');
    return {default: () => <PendingScreen view={view} />};
  });

const openView = (view: string) => openScreen(isView(view) ? view : 'systems');

/** Every view but the dashboard, which stays mounted; each loads when first opened. */
export const SCREENS: Readonly<Record<Exclude<View, 'systems'>, Screen>> = {
  alerts: lazy(async () => {
    const {AlertsScreen} = await import('../alarms/screens/AlertsScreen');
    return {default: () => <AlertsScreen />};
  }),
  friends: lazy(async () => {
    const {CommunityScreen} = await import('../community/CommunityScreen');
    return {default: () => <CommunityScreen />};
  }),
  trips: pending('trips'),
  'trip-settings': pending('trip-settings'),
  settings: pending('settings'),
  account: pending('account'),
  help: pending('help'),
  hub: pending('hub'),
  anchor: pending('anchor'),
  underway: pending('underway'),
  away: pending('away'),
  quiet: lazy(async () => {
    const {QuietModeScreen} = await import('../alarms/screens/QuietModeScreen');
    return {
      default: ({communityOnly}: FrameContext) => (
        <QuietModeScreen
          onExit={openView}
          from={navigation().quietFrom}
          socialOnly={communityOnly}
          onNotificationSettings={() => openScreen('settings', undefined, 'notifications')}
        />
      ),
    };
  }),
};

/** The frame's slots, top to bottom; an empty slot shows nothing. */
export interface FrameSlots {
  alarmBanners: ComponentType<FrameContext>[];
  quietBanner: ComponentType<FrameContext>[];
  notificationBanner: ComponentType<FrameContext>[];
  /** Shown only in the hub-served copy. */
  hubSessionBanner: ComponentType<FrameContext>[];
  /** Hidden while underway. */
  tripBanner: ComponentType<FrameContext>[];
  /** The link handlers and the dialogs they open. */
  dialogs: ComponentType<FrameContext>[];
  /** Shown when `lt_event_sim` is "1", never to the demo account. */
  simulatorBar: ComponentType<FrameContext>[];
  alarmSheet: ComponentType<FrameContext>[];
}

export const FRAME_SLOTS: FrameSlots = {
  alarmBanners: [() => <WatchAlarmBanner />],
  quietBanner: [() => <QuietModeBanner onOpen={() => openScreen('quiet')} />],
  notificationBanner: [],
  hubSessionBanner: [],
  tripBanner: [],
  dialogs: [() => <PairingDialog uid={cloudSession().uid()} />, () => <StatusPageOpener uid={cloudSession().uid()} />],
  simulatorBar: [({view, email}) => <EventSimulatorBar view={view} email={email} />],
  alarmSheet: [],
};

/** The content of a dashboard section; a section without one shows its title. */
export const SECTION_CONTENT: Partial<Record<SectionId, ComponentType>> = {};

/** A service that runs on every screen while the app is open, for the signed-in user (or nobody). */
export interface BackgroundService {
  name: string;
  start: (uid: string | null) => () => void;
}

/** In the order they start: push registration, local sensor events, position sources, voyages, … */
export const BACKGROUND_SERVICES: BackgroundService[] = [
  {name: 'quiet mode', start: (uid) => startQuietModeService(uid)},
  {name: 'voyage recording', start: () => startVoyageFixRecorder()},
  {name: 'trip tracking', start: () => startTrackRecorder()},
  {
    name: 'anchor alarm',
    start: () => {
      const host = startAnchorAlarmHost();
      return () => host.stop();
    },
  },
  {
    name: 'position publishing',
    start: () => {
      const publisher = startPositionPublisher();
      return () => publisher.stop();
    },
  },
  {
    name: 'away-mode alarm',
    start: () => {
      const host = startZoneAlarmHost();
      return () => host.stop();
    },
  },
];
