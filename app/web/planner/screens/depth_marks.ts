// The depth marks drawn under a route: runs of consecutive samples with the same verdict other
// than clear, and the badges that name them, thinned where two of a kind crowd each other and
// lifted where they would overlap.

import type {DepthSample, Verdict} from '../depth_check/depth_check';
import type {LegSegment} from '../grid/leg_result';
import {distance} from '../route/geo';

export type MarkVerdict = Exclude<Verdict, 'clear'>;

export interface DepthRun {
  verdict: MarkVerdict;
  samples: DepthSample[];
  /** The shallowest charted depth in the run; null when none is known. */
  shallowestM: number | null;
}

export function depthRuns(samples: readonly DepthSample[]): DepthRun[] {
  const runs: DepthRun[] = [];
  let current: DepthRun | null = null;
  for (const sample of samples) {
    if (sample.verdict === 'clear') {
      current = null;
      continue;
    }
    if (!current || current.verdict !== sample.verdict) {
      current = {verdict: sample.verdict, samples: [], shallowestM: null};
      runs.push(current);
    }
    current.samples.push(sample);
    if (sample.depthM !== null && (current.shallowestM === null || sample.depthM < current.shallowestM)) {
      current.shallowestM = sample.depthM;
    }
  }
  return runs;
}

/** The sample a run's badge stands on. */
export const badgeSample = (run: DepthRun) => run.samples[Math.floor((run.samples.length - 1) / 2)] as DepthSample;

export const BADGE_MERGE_PX = 48;
export const BADGE_LIFT_PX = 22;
export const BADGE_MAX_LIFT_PX = 176;
/** The space one badge takes: two badges closer than this on both axes overlap. */
export const BADGE_WIDTH_PX = 110;
export const BADGE_HEIGHT_PX = 22;

export interface BadgeSpot {
  /** Which run it names. */
  index: number;
  verdict: MarkVerdict;
  x: number;
  y: number;
}

export interface PlacedBadge extends BadgeSpot {
  liftPx: number;
}

const overlaps = (a: {x: number; y: number}, b: {x: number; y: number}) =>
  Math.abs(a.x - b.x) < BADGE_WIDTH_PX && Math.abs(a.y - b.y) < BADGE_HEIGHT_PX;

/** Badges in run order: one near a kept badge of its verdict is left out; overlapping ones go up. */
export function placeBadges(spots: readonly BadgeSpot[]): PlacedBadge[] {
  const placed: PlacedBadge[] = [];
  for (const spot of spots) {
    const crowded = placed.some(
      (other) => other.verdict === spot.verdict && Math.hypot(other.x - spot.x, other.y - spot.y) < BADGE_MERGE_PX,
    );
    if (crowded) continue;
    let liftPx = 0;
    while (
      liftPx < BADGE_MAX_LIFT_PX &&
      placed.some((other) => overlaps({x: other.x, y: other.y - other.liftPx}, {x: spot.x, y: spot.y - liftPx}))
    ) {
      liftPx += BADGE_LIFT_PX;
    }
    placed.push({...spot, liftPx});
  }
  return placed;
}

/** The marks of a built route before any depth check: each segment's start, and the last one's end. */
export function buildMarkSamples(segments: readonly LegSegment[]): DepthSample[] {
  const samples: DepthSample[] = segments.map((segment) => ({
    lat: segment.from.lat,
    lon: segment.from.lon,
    depthM: segment.shallowestChartedDepthM,
    verdict: segment.verdict,
  }));
  const last = segments.at(-1);
  if (last) {
    samples.push({lat: last.to.lat, lon: last.to.lon, depthM: last.shallowestChartedDepthM, verdict: last.verdict});
  }
  return samples;
}

export const RUN_COLORS: Record<MarkVerdict, string> = {unknown: '#ef4444', shallow: '#ff2e9a', hazard: '#b06bff'};

/** How long a run is along its samples. */
export function runLengthM(run: DepthRun): number {
  let total = 0;
  for (let i = 1; i < run.samples.length; i++) total += distance(run.samples[i - 1]!, run.samples[i]!);
  return total;
}
