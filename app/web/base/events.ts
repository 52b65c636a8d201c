// Screens learn about changes through window events instead of a shared store. Every event the
// front end raises is named here with its detail, so a listener and its sender cannot disagree.

export interface UpdateManifest {
  version: string;
  minSupportedVersion: string | null;
  criticalNote: string;
}

/** The kinds of source a vessel's position comes from. */
export type LocationSource = 'device' | 'manual' | 'cradlepoint' | 'peplink' | 'glinet' | 'starlink' | 'nmea' | 'phone';

/** A position of the vessel: the record its location key keeps, and what the watches judge. */
export interface VesselLocation {
  lat: number;
  lon: number;
  /** Metres. */
  acc?: number;
  /** Milliseconds since the epoch; 0 when unknown. */
  ts: number;
  src: LocationSource;
}

export interface WindowEvents {
  settings_updated: undefined;
  /** A new position of the vessel, the fix itself: the anchor and vessel-moved watches judge it. */
  vessel_position: VesselLocation;
  role_updated: undefined;
  navigate_view: string;
  navigate_social: string;
  cloud_sync_error: string;
  /** A push of the vessel's changes to the cloud ended (the vessel's id), whether it went through or not. */
  vessel_push_ended: string;
  pending_creates_changed: undefined;
  /** The cloud holds this vessel (created and its owner recorded), or it is gone from this device. */
  vessel_confirmed: string;
  cloud_startup_resolved: undefined;
  federated_signin_resolved: undefined;
  exit_social_member: undefined;
  systems_tabs_updated: undefined;
  ovik_update_manifest: UpdateManifest;
  quiet_mode_changed: undefined;
  watch_alarm_changed: undefined;
  /** The page may not play sound yet (true: the browser wants a click first), or may again. */
  alarm_sound_blocked: boolean;
  shelly_status: {deviceId: string; status: unknown};
  open_alarm_episode: unknown;
  voyage_updated: undefined;
  trip_updated: undefined;
  gps_feed_updated: undefined;
  /** This device's own location failed (the sentence), or works again (null). */
  device_location_changed: string | null;
  home_station_updated: undefined;
  location_share_published: undefined;
  support_requests_refresh: undefined;
  locked_alarm_permission: undefined;
  demo_sim: undefined;
  /** A pairing link arrived (scanned or clicked) and waits in the temporary store. */
  'sw-pair-token': undefined;
  /** A valve card's connection to its valve, and its page error. */
  connection_state_change: {status: 'connected' | 'disconnected'; error: string | null};
  /** The number of conversations with something new (the Community tab's badge). */
  unread_conversations: number;
  /** The place the Community view shows ("chats/…", "people", …), for the screen trail. */
  community_path: string;
}

export type WindowEventName = keyof WindowEvents;

type EventsWithoutDetail = {
  [K in WindowEventName]: WindowEvents[K] extends undefined ? K : never;
}[WindowEventName];

/** Raises a window event: a plain event, or one carrying `detail` where the catalogue names one. */
export function emitWindowEvent<K extends EventsWithoutDetail>(name: K): void;
export function emitWindowEvent<K extends Exclude<WindowEventName, EventsWithoutDetail>>(
  name: K,
  detail: WindowEvents[K],
): void;
export function emitWindowEvent(name: WindowEventName, detail?: unknown): void {
  window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, {detail}));
}

/** Listens to a window event; the handler gets the detail (undefined for plain events). */
export function onWindowEvent<K extends WindowEventName>(
  name: K,
  handler: (detail: WindowEvents[K]) => void,
): () => void {
  const listener = (event: Event) =>
    handler((event instanceof CustomEvent ? event.detail : undefined) as WindowEvents[K]);
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

declare global {
  interface Window {
    /** True while a change that came from the cloud is being announced. */
    __is_syncing_cloud?: boolean;
  }
}

/** Announces a change of local keys that screens show. */
export function emitSettingsUpdated(): void {
  emitWindowEvent('settings_updated');
}

/**
 * Announces a change made by applying cloud data. Listeners see `isSyncingCloud()` true for the
 * duration of the dispatch, so the push hook does not send the cloud's own data back.
 */
export function emitSettingsUpdatedFromCloud(): void {
  const outer = window.__is_syncing_cloud === true;
  window.__is_syncing_cloud = true;
  try {
    emitSettingsUpdated();
  } finally {
    window.__is_syncing_cloud = outer;
  }
}

export function isSyncingCloud(): boolean {
  return window.__is_syncing_cloud === true;
}

/** Hands a new position of the vessel to the watches. */
export function emitVesselPosition(fix: VesselLocation): void {
  emitWindowEvent('vessel_position', fix);
}

/**
 * Hears every new position of the vessel, with the fix as sent: the road by which a position
 * reaches the alarms, apart from the announcements of settings.
 */
export function onVesselPosition(handler: (fix: VesselLocation) => void): () => void {
  return onWindowEvent('vessel_position', handler);
}
