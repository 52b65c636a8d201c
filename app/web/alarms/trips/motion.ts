// Speed, course, distance and time of a track, and how they read in the vessel's units. A GPS jump
// is left out of all of them by one rule, so the figures never contradict each other.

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

/** Faster than this from one fix to the next is a jump of the GPS, not travel: no boat or road vehicle goes so fast. */
export const JUMP_SPEED_MPS = 70;

const plausible = (a: Fix, b: Fix) => {
  const seconds = (b.ts - a.ts) / 1000;
  const metres = distanceM(a, b);
  return seconds > 0 ? metres / seconds <= JUMP_SPEED_MPS : metres === 0;
};

/**
 * The runs of a track without its jumps: a fix too far from the last one kept is left out; when two
 * such fixes in a row agree with each other the position really moved (a source changed, say), and
 * a new run starts from them, the step across not counted as travel.
 */
export function jumpFreeRuns(points: readonly Fix[]): Fix[][] {
  const runs: Fix[][] = [];
  let run: Fix[] = [];
  let pending: Fix | null = null;
  for (const fix of points) {
    const last = run[run.length - 1];
    if (!last || plausible(last, fix)) {
      run.push(fix);
      pending = null;
    } else if (pending && plausible(pending, fix)) {
      runs.push(run);
      run = [pending, fix];
      pending = null;
    } else pending = fix;
  }
  if (run.length > 0) runs.push(run);
  return runs;
}

export function trackStats(points: readonly Fix[]): TrackStats {
  const stats: TrackStats = {fixCount: points.length, distanceM: 0, maxSpeedMps: 0, avgSpeedMps: 0, durationMs: 0};
  if (points.length < 2) return stats;
  for (const run of jumpFreeRuns(points)) addRun(stats, run);
  stats.durationMs = (points[points.length - 1] as Fix).ts - (points[0] as Fix).ts;
  stats.avgSpeedMps = stats.durationMs > 0 ? stats.distanceM / (stats.durationMs / 1000) : 0;
  return stats;
}

/**
 * One run's legs into the distance, and its speeds into the top speed: each fix against the newest
 * one at least 5 s older, as the current speed is read, so that fixes closer than that (every second
 * or two from most sources) still give a top speed.
 */
function addRun(stats: TrackStats, points: readonly Fix[]): void {
  let from = 0;
  for (let i = 1; i < points.length; i++) {
    const b = points[i] as Fix;
    stats.distanceM += distanceM(points[i - 1] as Fix, b);
    while (from + 1 < i && b.ts - (points[from + 1] as Fix).ts >= SPEED_SPAN_MS) from++;
    const a = points[from] as Fix;
    const dt = b.ts - a.ts;
    if (dt >= SPEED_SPAN_MS) stats.maxSpeedMps = Math.max(stats.maxSpeedMps, distanceM(a, b) / (dt / 1000));
  }
}

export const tripFixes = (track: readonly TripPoint[]): Fix[] => track.map(fixOf);

/** The last point and the newest earlier one at least 5 s older, of the track's last run without jumps. */
function span(track: readonly TripPoint[]): [Fix, Fix] | null {
  const runs = jumpFreeRuns(tripFixes(track));
  const run = runs[runs.length - 1] ?? [];
  const last = run[run.length - 1];
  if (!last) return null;
  for (let i = run.length - 2; i >= 0; i--) {
    const earlier = run[i] as Fix;
    if (last.ts - earlier.ts >= SPEED_SPAN_MS) return [earlier, last];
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

/** A time span: minutes read "min", so that they are never taken for the metres beside them. */
export function formatDuration(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  if (seconds < 60) return `${seconds} s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  if (hours >= 24) return `${Math.floor(hours / 24)} d ${hours % 24} h`;
  return `${hours} h ${minutes % 60} min`;
}
