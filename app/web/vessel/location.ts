// The vessel's last known location, kept in its configuration key and synced with the cloud.

import {emitSettingsUpdated} from '../base/events';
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
} as const;

export type LocationSource = keyof typeof LOCATION_SOURCE_LABELS;

export interface VesselLocation {
  lat: number;
  lon: number;
  /** Metres. */
  acc?: number;
  /** Milliseconds since the epoch; 0 when unknown. */
  ts: number;
  src: LocationSource;
}

const isSource = (value: unknown): value is LocationSource =>
  typeof value === 'string' && Object.hasOwn(LOCATION_SOURCE_LABELS, value);

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The stored location; null when missing, unreadable or outside the valid range. */
export function readVesselLocation(): VesselLocation | null {
  const stored = localStore.record(VESSEL_LOCATION_KEY);
  const {lat, lon, acc, ts, src} = stored;
  if (!finite(lat) || !finite(lon) || Math.abs(lat) > 90 || Math.abs(lon) > 180) return null;
  const location: VesselLocation = {lat, lon, ts: finite(ts) ? ts : 0, src: isSource(src) ? src : 'device'};
  if (finite(acc)) location.acc = acc;
  return location;
}

/** Stores the location and announces it, so that it is pushed to the cloud. */
export function writeVesselLocation(location: VesselLocation): void {
  localStore.setJson(VESSEL_LOCATION_KEY, location);
  emitSettingsUpdated();
}

/** "33.8568° S, 151.2100° E". */
export function formatCoordinates(lat: number, lon: number): string {
  const part = (value: number, positive: string, negative: string) =>
    `${Math.abs(value).toFixed(4)}° ${value < 0 ? negative : positive}`;
  return `${part(lat, 'N', 'S')}, ${part(lon, 'E', 'W')}`;
}

/** How long ago `ts` was, at the scale a person reads at a glance. */
/** The age of a fix no longer current, never "just now": under 45 s, in seconds. */
export function staleAge(ts: number, now: number): string {
  const seconds = Math.max(0, Math.floor((now - ts) / 1000));
  return seconds < 45 ? `${seconds} s ago` : formatAge(ts, now);
}

export function formatAge(ts: number, now: number): string {
  const seconds = Math.max(0, Math.floor((now - ts) / 1000));
  if (seconds < 45) return 'just now';
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(seconds / 3600);
  if (hours < 48) return `${hours} h ago`;
  return `${Math.round(seconds / 86400)} d ago`;
}
