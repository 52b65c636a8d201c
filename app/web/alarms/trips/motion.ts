// Speed, course, distance and time of a track, and how they read in the vessel's units.

import {bearingDeg, distanceM} from '../anchor_watch/geo';

/** Speeds are judged over at least this long, so that GPS jitter does not read as speed. */
export const SPEED_SPAN_MS = 5000;
/** Below this distance a course means nothing. */
export const COURSE_MIN_M = 5;

/** A track's stored point: [ts, lat, lon]. */
export type TripPoint = [number, number, number];

export interface Fix {
  ts: number;
  lat: number;
  lon: number;
}

export interface TrackStats {
  fixCount: number;
  distanceM: number;
  maxSpeedMps: number;
  avgSpeedMps: number;
  durationMs: number;
}

const fixOf = ([ts, lat, lon]: TripPoint): Fix => ({ts, lat, lon});

export function trackStats(points: readonly Fix[]): TrackStats {
  const stats: TrackStats = {fixCount: points.length, distanceM: 0, maxSpeedMps: 0, avgSpeedMps: 0, durationMs: 0};
  if (points.length < 2) return stats;
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1] as Fix;
    const b = points[i] as Fix;
    const d = distanceM(a, b);
    stats.distanceM += d;
    const dt = b.ts - a.ts;
    if (dt >= SPEED_SPAN_MS) stats.maxSpeedMps = Math.max(stats.maxSpeedMps, d / (dt / 1000));
  }
  stats.durationMs = (points[points.length - 1] as Fix).ts - (points[0] as Fix).ts;
  stats.avgSpeedMps = stats.durationMs > 0 ? stats.distanceM / (stats.durationMs / 1000) : 0;
  return stats;
}

export const tripFixes = (track: readonly TripPoint[]): Fix[] => track.map(fixOf);

/** The last point and the newest earlier one at least 5 s older. */
function span(track: readonly TripPoint[]): [Fix, Fix] | null {
  const last = track[track.length - 1];
  if (!last) return null;
  for (let i = track.length - 2; i >= 0; i--) {
    const earlier = track[i] as TripPoint;
    if (last[0] - earlier[0] >= SPEED_SPAN_MS) return [fixOf(earlier), fixOf(last)];
  }
  return null;
}

export function currentSpeed(track: readonly TripPoint[]): number | null {
  const pair = span(track);
  if (!pair) return null;
  const [a, b] = pair;
  return distanceM(a, b) / ((b.ts - a.ts) / 1000);
}

export function currentCourse(track: readonly TripPoint[]): number | null {
  const pair = span(track);
  if (!pair) return null;
  const [a, b] = pair;
  if (distanceM(a, b) < COURSE_MIN_M) return null;
  return bearingDeg(a, b);
}

export const formatCourse = (degrees: number): string => `${String(Math.round(degrees) % 360).padStart(3, '0')}°`;

const MILE_M = 1609.344;

export function formatTripDistance(metres: number, unit: string): string {
  return unit === 'metric' ? `${(metres / 1000).toFixed(1)} km` : `${(metres / MILE_M).toFixed(1)} mi`;
}

export function formatSpeed(metresPerSecond: number, unit: string): string {
  return unit === 'metric'
    ? `${((metresPerSecond * 3600) / 1000).toFixed(1)} km/h`
    : `${((metresPerSecond * 3600) / MILE_M).toFixed(1)} mph`;
}

export function formatDuration(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  if (seconds < 60) return `${seconds} s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} m`;
  const hours = Math.floor(minutes / 60);
  if (hours >= 24) return `${Math.floor(hours / 24)} d ${hours % 24} h`;
  return `${hours} h ${minutes % 60} m`;
}
