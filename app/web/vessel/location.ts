// The vessel's last known location, kept in its configuration key and synced with the cloud.
// A new position reaches the watches as the event "vessel_position", carrying the fix; the key
// stays the record of the last one (a reload, a screen, the cloud read it from there).

import {emitSettingsUpdated, emitVesselPosition, type LocationSource, type VesselLocation} from '../base/events';
import type {JsonRecord} from '../base/json';
import {localStore} from '../base/storage';

export const VESSEL_LOCATION_KEY = 'lt_vehicle_location';

export const LOCATION_SOURCE_LABELS = {
  device: 'GPS',
  manual: 'Manual',
  cradlepoint: 'Cradlepoint',
  peplink: 'Peplink',
  glinet: 'GL.iNet',
  starlink: 'Starlink',
  nmea: 'NMEA',
  phone: 'Device location',
} as const satisfies Record<LocationSource, string>;

const isSource = (value: unknown): value is LocationSource =>
  typeof value === 'string' && Object.hasOwn(LOCATION_SOURCE_LABELS, value);

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** A location record; null when it is outside the valid range or not a location at all. */
function locationOf(record: JsonRecord): VesselLocation | null {
  const {lat, lon, acc, ts, src} = record;
  if (!finite(lat) || !finite(lon) || Math.abs(lat) > 90 || Math.abs(lon) > 180) return null;
  const location: VesselLocation = {lat, lon, ts: finite(ts) ? ts : 0, src: isSource(src) ? src : 'device'};
  if (finite(acc)) location.acc = acc;
  return location;
}

/** The stored location; null when missing, unreadable or outside the valid range. */
export function readVesselLocation(): VesselLocation | null {
  return locationOf(localStore.record(VESSEL_LOCATION_KEY));
}

/**
 * Stores the location, hands it to the watches as the vessel's new position and announces the
 * change of the key, so that it is pushed to the cloud. The watches judge the fix they are handed,
 * so it reaches them even when storage drops the write.
 */
export function writeVesselLocation(location: VesselLocation): void {
  localStore.setJson(VESSEL_LOCATION_KEY, location);
  const fix = locationOf({...location});
  if (fix) emitVesselPosition(fix);
  emitSettingsUpdated();
}

/** Hands the stored location to the watches: it arrived in the key another way (the cloud's copy). */
export function announceStoredLocation(): void {
  const fix = readVesselLocation();
  if (fix) emitVesselPosition(fix);
}

/** "33.8568° S, 151.2100° E". */
export function formatCoordinates(lat: number, lon: number): string {
  const part = (value: number, positive: string, negative: string) =>
    `${Math.abs(value).toFixed(4)}° ${value < 0 ? negative : positive}`;
  return `${part(lat, 'N', 'S')}, ${part(lon, 'E', 'W')}`;
}

/** The age of a fix no longer current, never "just now": under 45 s, in seconds. */
export function staleAge(ts: number, now: number): string {
  const seconds = Math.max(0, Math.floor((now - ts) / 1000));
  return seconds < 45 ? `${seconds} s ago` : formatAge(ts, now);
}

/** How long ago `ts` was, at the scale a person reads at a glance. */
export function formatAge(ts: number, now: number): string {
  const seconds = Math.max(0, Math.floor((now - ts) / 1000));
  if (seconds < 45) return 'just now';
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(seconds / 3600);
  if (hours < 48) return `${hours} h ago`;
  return `${Math.round(seconds / 86400)} d ago`;
}
