// Where the Parts that build on the frame plug in: the screens of the views table (each loaded on
// demand), the banners and bars of the frame in their order, the dashboard's section content, and
// the background services every screen needs. A screen not yet built shows its stand-in.

import {type ComponentType, type LazyExoticComponent, lazy, Suspense} from 'react';

import {useSessionState, useSignInServices} from '../account/sign_in/use_session';
import {startAnchorAlarmHost} from '../alarms/anchor_watch/anchor_alarm_host';
import {readAnchorConfig} from '../alarms/anchor_watch/anchor_config';
import {startQuietModeService} from '../alarms/engine/quiet_mode';
import {GpsHealthWatcher} from '../alarms/live_feed/GpsHealthWatcher';
import {HubLiveFeed} from '../alarms/live_feed/HubLiveFeed';
import {WatchLease} from '../alarms/live_feed/WatchLease';
import {locationHolders, thisDeviceSource} from '../alarms/presence/location_holders';
import {startZoneAlarmHost} from '../alarms/presence/zone_alarm_host';
import {readZoneConfig} from '../alarms/presence/zone_config';
import {TripBanner} from '../alarms/trips/TripBanner';
import {startTrackRecorder, startVoyageFixRecorder} from '../alarms/trips/trip_recorders';
import {QuietModeBanner} from '../alarms/watch_alarms/QuietModeBanner';
import {WatchAlarmBanner} from '../alarms/watch_alarms/WatchAlarmBanner';
import {cloudSession} from '../cloud/session';
import {FloodOverlay} from '../devices/flood/FloodOverlay';
import {startFloodAlarmHost} from '../devices/flood/flood_host';
import {startLocalSensorEvents} from '../devices/shelly/local_events';
import {FreshWaterPage} from '../devices/valves/FreshWaterPage';
import {Loading} from '../ui/Loading';
import type {SectionId} from '../vessel/systems_sections';
import {useActiveVessel} from './frame_state';
import {leaveWatchMode, navigation, openScreen} from './navigation';
import {menuVessels} from './VesselMenu';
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

const openView = (view: string) => openScreen(isView(view) ? view : 'systems');

/** Every view but the dashboard, which stays mounted; each loads when first opened. */
export const SCREENS: Readonly<Record<Exclude<View, 'systems'>, Screen>> = {
  alerts: lazy(async () => {
    const {AlertsScreen} = await import('../alarms/screens/AlertsScreen');
    const {FLOOD_WATCHER} = await import('../devices/flood/flood_watcher');
    const watchers = [FLOOD_WATCHER];
    return {default: () => <AlertsScreen watchers={watchers} />};
  }),
  friends: lazy(async () => {
    const [{CommunityScreen}, {SharedFloatPlansCard}, {HeaderButtons}] = await Promise.all([
      import('../community/CommunityScreen'),
      import('../planner/float_plan/SharedFloatPlansCard'),
      import('./HeaderButtons'),
    ]);
    return {
      default: () => (
        <CommunityScreen
          sharedPlans={<SharedFloatPlansCard uid={cloudSession().uid()} />}
          headerButtons={<HeaderButtons />}
        />
      ),
    };
  }),
  trips: lazy(async () => {
    const [{TripsScreen}, {HeaderButtons}] = await Promise.all([
      import('../planner/screens/TripsScreen'),
      import('./HeaderButtons'),
    ]);
    return {
      default: () => <TripsScreen headerEnd={<HeaderButtons />} onTripSettings={() => openScreen('trip-settings')} />,
    };
  }),
  'trip-settings': lazy(async () => {
    const {TripSettingsScreen} = await import('../planner/screens/TripSettingsScreen');
    return {default: () => <TripSettingsScreen onBack={() => openScreen('trips')} />};
  }),
  settings: lazy(async () => {
    const [{SettingsScreen}, {SupportActivityList}, {SignInScreen}] = await Promise.all([
      import('../settings/SettingsScreen'),
      import('../account/support/SupportActivityList'),
      import('../account/sign_in/SignInScreen'),
    ]);
    return {
      default: ({email}: FrameContext) => {
        const uid = cloudSession().uid();
        return (
          <SettingsScreen
            user={uid ? {uid, email} : null}
            tab={navigation().tab}
            onTab={(tab) => openScreen('settings', undefined, tab)}
            hubCardEnd={(hub) => <SupportActivityList deviceKind="hub" deviceId={hub.id} />}
            signInForm={<SignInScreen />}
          />
        );
      },
    };
  }),
  account: lazy(async () => {
    const {AccountScreen} = await import('../account/AccountScreen');
    const {SignInScreen} = await import('../account/sign_in/SignInScreen');
    return {
      default: () => {
        const {user} = useSessionState();
        const services = useSignInServices();
        return (
          <AccountScreen
            user={user}
            signIn={user ? services.signIn : null}
            cloud={services.cloud}
            signInForm={<SignInScreen />}
          />
        );
      },
    };
  }),
  help: lazy(async () => {
    const {HelpScreen} = await import('../account/support/HelpScreen');
    return {default: () => <HelpScreen uid={cloudSession().uid()} />};
  }),
  hub: lazy(async () => {
    const {HubServicePage} = await import('../hub/HubServicePage');
    return {
      default: () => {
        const active = useActiveVessel();
        const vessels = menuVessels();
        return (
          <HubServicePage
            vesselName={vessels.find((vessel) => vessel.id === active)?.name ?? active}
            accountVesselIds={vessels.map((vessel) => vessel.id)}
            onBack={() => openScreen('systems')}
          />
        );
      },
    };
  }),
  anchor: lazy(async () => {
    const {AnchorWatchScreen} = await import('../alarms/anchor_watch/AnchorWatchScreen');
    return {default: () => <AnchorWatchScreen onExit={leaveWatchMode} />};
  }),
  underway: lazy(async () => {
    const {UnderwayScreen} = await import('../alarms/trips/UnderwayScreen');
    return {default: () => <UnderwayScreen onExit={leaveWatchMode} />};
  }),
  away: lazy(async () => {
    const {AwayScreen} = await import('../alarms/presence/AwayScreen');
    return {default: () => <AwayScreen onExit={leaveWatchMode} />};
  }),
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

// Loaded apart from the first view: none of these is needed before the frame has drawn. The
// Location and Away Mode sections come apart from the dashboard, which a start shows without them.
const CommunityDialogs = lazy(async () => ({
  default: (await import('../community/CommunityDialogs')).CommunityDialogs,
}));
const SupportAccessDialog = lazy(async () => ({
  default: (await import('../account/support/SupportAccessDialog')).SupportAccessDialog,
}));
// The testing aid shows only when its flag is set.
const EventSimulatorBar = lazy(async () => ({
  default: (await import('../alarms/simulator/EventSimulatorBar')).EventSimulatorBar,
}));
const SystemsDashboard = lazy(async () => ({default: (await import('./dashboard_mounts')).SystemsDashboard}));
const LocationSection = lazy(async () => ({default: (await import('./section_mounts')).LocationSection}));
const PresenceSection = lazy(async () => ({default: (await import('./section_mounts')).PresenceSection}));
const PowerPage = lazy(async () => ({default: (await import('../devices/sensors/SensorCategoryPage')).PowerPage}));
const SensorCategoryPage = lazy(async () => ({
  default: (await import('../devices/sensors/SensorCategoryPage')).SensorCategoryPage,
}));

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
  // The flood alarm holds every screen until it is acknowledged; the watch alarms' rows follow.
  alarmBanners: [() => <FloodOverlay />, () => <WatchAlarmBanner />],
  quietBanner: [() => <QuietModeBanner onOpen={() => openScreen('quiet')} />],
  // Nothing asks for a permission banner in the desktop app: raising an alarm asks the shell's
  // notification add-on for permission when it has none.
  notificationBanner: [],
  // The copy of the app the hub serves keeps its session to the tab; what a banner would say of
  // it is not set anywhere, and the desktop app is never that copy.
  hubSessionBanner: [],
  tripBanner: [({view}) => <TripBanner view={view} />],
  dialogs: [
    () => (
      <Suspense fallback={null}>
        <CommunityDialogs />
      </Suspense>
    ),
    ({email}) => (
      <Suspense fallback={null}>
        <SupportAccessDialog uid={cloudSession().uid()} email={email} />
      </Suspense>
    ),
  ],
  simulatorBar: [
    ({view, email}) => (
      <Suspense fallback={null}>
        <EventSimulatorBar view={view} email={email} />
      </Suspense>
    ),
  ],
  // The sheet a pushed alarm opens belongs to the phone shells; the desktop app has no pushes.
  alarmSheet: [],
};

/**
 * What follows the view shown, mounted with the main view: the hub's live position while a watch
 * screen is open, the watch lease while someone looks at a live screen, and the health of the
 * position sources the hub reads while the anchor watch is armed.
 */
export const VIEW_FOLLOWERS: ComponentType<FrameContext>[] = [
  ({view}) => <HubLiveFeed view={view} />,
  ({view}) => <WatchLease view={view} />,
  () => <GpsHealthWatcher />,
];

const ConnectivityPage = lazy(async () => {
  const {ConnectivityPage: Page} = await import('../routers/connectivity/ConnectivityPage');
  return {default: Page};
});

/**
 * The content of a systems page; a page without one shows its title. The water page stays
 * mounted while the systems view is shown, so its valve alarms keep running.
 */
export const SECTION_CONTENT: Partial<Record<SectionId, ComponentType>> = {
  power: () => (
    <Suspense fallback={<Loading />}>
      <PowerPage />
    </Suspense>
  ),
  flood: () => (
    <Suspense fallback={<Loading />}>
      <SensorCategoryPage category="flood" />
    </Suspense>
  ),
  environment: () => (
    <Suspense fallback={<Loading />}>
      <SensorCategoryPage category="environment" />
    </Suspense>
  ),
  connectivity: () => (
    <Suspense fallback={<Loading />}>
      <ConnectivityPage />
    </Suspense>
  ),
  dashboard: () => (
    <Suspense fallback={<Loading />}>
      <SystemsDashboard />
    </Suspense>
  ),
  location: () => (
    <Suspense fallback={<Loading />}>
      <LocationSection />
    </Suspense>
  ),
  presence: () => (
    <Suspense fallback={<Loading />}>
      <PresenceSection />
    </Suspense>
  ),
  // Kept in the first view: the water page holds the valves' alarms and the flood reaction, which
  // start with the frame rather than once a chunk has come.
  water: () => <FreshWaterPage />,
};

/** A service that runs on every screen while the app is open, for the signed-in user (or nobody). */
export type BackgroundService = {name: string} & (
  | {start: (uid: string | null) => () => void}
  /** Loaded apart from the first view, then started (unless stopped meanwhile). */
  | {load: () => Promise<(uid: string | null) => () => void>}
);

/**
 * In the order they start: the quiet mode, the flood alarm (every road a flood comes by, valve or
 * not), local sensor events, voyages, trips, the anchor alarm, the position
 * sources (which also read the GPS of the routers that provide position, the app's own router
 * polling), their hub-read and cloud-read side, shared positions, the messaging move, the unread
 * count, the routers' firmware kind and the away-mode alarm. Push registration is the phone apps'.
 */
export const BACKGROUND_SERVICES: BackgroundService[] = [
  {name: 'quiet mode', start: (uid) => startQuietModeService(uid)},
  {
    name: 'flood alarm',
    start: () => {
      const host = startFloodAlarmHost();
      return () => host.stop();
    },
  },
  {name: 'local sensor events', start: () => startLocalSensorEvents()},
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
    name: 'position sources',
    load: async () => {
      const [{startGpsSourceRunner}, {logSourceLine}] = await Promise.all([
        import('../positions/gps_runner'),
        import('./source_log'),
      ]);
      return () =>
        startGpsSourceRunner({
          thisDevice: () => (locationHolders().length > 0 ? thisDeviceSource() : null),
          log: (entry) => logSourceLine(entry),
        });
    },
  },
  {
    name: 'cloud position sources',
    load: async () => {
      const {startCloudGpsSources} = await import('../positions/cloud_sources');
      return () =>
        startCloudGpsSources({
          armed: () => (readAnchorConfig() ? 'anchor' : readZoneConfig() ? 'zone' : 'none'),
        });
    },
  },
  {
    name: 'position publishing',
    load: async () => {
      const {startPositionPublisher} = await import('../community/friends/position_publisher');
      return () => {
        const publisher = startPositionPublisher();
        return () => publisher.stop();
      };
    },
  },
  {
    name: 'messaging channel move',
    load: async () => {
      const {startMessagingMove} = await import('../account/messaging_move');
      return (uid) => (uid ? startMessagingMove(uid) : () => {});
    },
  },
  {
    name: 'unread conversations',
    load: async () => {
      const {startUnreadCount} = await import('../community/messaging/unread_count');
      return (uid) => startUnreadCount(uid);
    },
  },
  {
    name: 'router firmware kind',
    load: async () => {
      const {startRouterFirmwareWatch} = await import('../routers/records/os_detection');
      return () => startRouterFirmwareWatch();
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
