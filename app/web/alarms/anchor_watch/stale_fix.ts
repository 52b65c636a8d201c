// How old a position may be before a watch stops treating it as current, in one place: the watches,
// the Underway figures and the cards that show them all ask here. Two limits each: a fix stops
// being *current* after a few of the intervals its source is expected to bring fixes at (a status,
// a speed or a course is not shown from it any more), and the *feed is lost* after the watch's own
// longer limit (the alarm that says so sounds).

import type {VesselLocation} from '../../base/events';
import type {VesselDevice} from '../../vessel/vehicle_manager';

// ---- when the feed counts as lost (the alarms that say so) ----

/** Without a check-in for this long, the hub's heartbeat says the feed is lost. */
export const HEARTBEAT_LOST_MS = 600000;
/** The anchor watch's feed is lost without a fix for this long; its alarm says so. */
export const ANCHOR_STALE_MS = 600000;
/** Underway, the position is lost after this long while a watch lease keeps the hub fast, and without one. */
export const LEASED_STALE_MS = 600000;
export const UNLEASED_STALE_MS = 720000;
/** Away Mode's feed is lost after this many minutes without a fix; sooner when this device is the source. */
export const ZONE_STALE_MINUTES = 120;
export const PHONE_STALE_MINUTES = 60;

// ---- when a fix is no longer current ----

/** A live feed (this device's location, an NMEA stream) saves a fix at least this often while it flows. */
export const LIVE_FIX_INTERVAL_MS = 5000;
/** The hub reads the sources it watches at least once a minute. */
export const HUB_FIX_INTERVAL_MS = 60000;
/** A source this device polls, when its interval is not set, and the least it can be. */
export const DEFAULT_POLL_MS = 120000;
export const MIN_POLL_MS = 30000;
/** A fix is current for this many of its source's intervals... */
export const CURRENT_FOR_INTERVALS = 3;
/** ...but never less than this (a fix or two late is not yet a lost feed)... */
export const CURRENT_AT_LEAST_MS = 30000;
/** ...nor longer than the anchor watch allows at all. */
export const CURRENT_AT_MOST_MS = ANCHOR_STALE_MS;

const pollMsOf = (seconds: unknown): number => {
  const secs = Number(seconds);
  return Math.max(MIN_POLL_MS, Number.isFinite(secs) && secs > 0 ? secs * 1000 : DEFAULT_POLL_MS);
};

const kindOf = (device: VesselDevice): string => {
  if (device.type === 'gps_source') return typeof device.gpsSource === 'string' ? device.gpsSource : '';
  return typeof device.netVendor === 'string' ? device.netVendor : '';
};

const readByHub = (device: VesselDevice): boolean =>
  device.gpsViaHub === true ||
  device.netManagedBy === 'hub' ||
  (typeof device.gpsRouterId === 'string' && device.gpsRouterId !== '') ||
  kindOf(device) === 'starlink';

/**
 * How often the source of a position kind brings a fix: this device's location streams; a source
 * the hub reads is read at least once a minute; a source this device polls at its poll interval
 * (its own, or its router's), a streaming one as a stream. Several sources of one kind: the
 * fastest of them. A kind no source of the vessel has is taken as a stream, the strictest.
 */
export function expectedFixIntervalMs(src: string, devices: readonly VesselDevice[]): number {
  if (src === 'phone') return LIVE_FIX_INTERVAL_MS;
  const sources = devices.filter(
    (device) =>
      device.enabled !== false &&
      (device.type === 'gps_source' || (device.type === 'network_device' && device.netProvidesGps === true)) &&
      kindOf(device) === src,
  );
  if (sources.length === 0) return LIVE_FIX_INTERVAL_MS;
  return Math.min(
    ...sources.map((device) => {
      if (readByHub(device)) return HUB_FIX_INTERVAL_MS;
      if (device.type === 'gps_source' && device.gpsMode === 'listen') return LIVE_FIX_INTERVAL_MS;
      return pollMsOf(device.type === 'gps_source' ? device.gpsPollSec : device.netGpsPollSec);
    }),
  );
}

/** How long a fix of this kind stays current. */
export function currentForMs(src: string, devices: readonly VesselDevice[]): number {
  const span = CURRENT_FOR_INTERVALS * expectedFixIntervalMs(src, devices);
  return Math.min(CURRENT_AT_MOST_MS, Math.max(CURRENT_AT_LEAST_MS, span));
}

/** Whether a fix is still current: it has a time, and it is no older than its source allows. */
export function isFixCurrent(
  fix: Pick<VesselLocation, 'ts' | 'src'> | null,
  devices: readonly VesselDevice[],
  now: number,
): boolean {
  if (!fix?.ts) return false;
  return now - fix.ts <= currentForMs(fix.src, devices);
}
