// The depth check of a planned route: charted depth every 100 m against what the boat needs,
// charted dangers along it, per sample, per leg and for the route. Nothing known is never
// reported as deep enough: a gap, a failed lookup or an incomplete danger search is not known.

import {type BatchSampler, type PointSampler, positionKey} from '../charts/common';
import type {ChartHazard, HazardQueryResult} from '../charts/hazards';
import {distance, type LatLon} from '../route/geo';
import {densifyRoute, type Route, routeLegs, type Waypoint} from '../route/route_model';

export type Verdict = 'hazard' | 'shallow' | 'unknown' | 'clear';

export const SEVERITY: Record<Verdict, number> = {hazard: 3, shallow: 2, unknown: 1, clear: 0};

/** The most severe of a set, the first among equals; nothing is `unknown`. */
export function worstVerdict(verdicts: Iterable<Verdict>): Verdict {
  let worst: Verdict | null = null;
  for (const v of verdicts) if (worst === null || SEVERITY[v] > SEVERITY[worst]) worst = v;
  return worst ?? 'unknown';
}

export interface DepthSample extends LatLon {
  depthM: number | null;
  verdict: Verdict;
}

export interface AttributedHazard {
  hazard: ChartHazard;
  sampleIndex: number | null;
  legIndex: number | null;
  sampleDistanceM: number | null;
}

export interface HazardCheck {
  coverage: 'not-checked' | 'complete' | 'incomplete';
  hazards: AttributedHazard[];
  chartedDangerCount: number;
  unknownDepthCount: number;
  shoalerThanAreaCount: number;
  shoalerThanRequiredCount: number;
  droppedHazardCount: number;
  unansweredQueryCount: number;
  corridorM: number | null;
  degradedSampleCount: number;
}

export interface DepthCheckLeg {
  legIndex: number;
  from: Waypoint;
  to: Waypoint;
  samples: DepthSample[];
  verdict: Verdict;
  hazards: AttributedHazard[];
}

export interface DepthCheckResult {
  draftM: number | null;
  keelClearanceM: number;
  requiredDepthM: number | null;
  samples: DepthSample[];
  verdict: Verdict;
  counts: Record<Verdict, number>;
  shallowestChartedM: number | null;
  chartedPointCount: number;
  noDataPointCount: number;
  failedPointCount: number;
  requestedStepM: number;
  sampledStepM: number | null;
  maxSampleGapM: number;
  stepDegradationRatio: number | null;
  hazardCheck: HazardCheck;
  legs: DepthCheckLeg[];
}

export type HazardSource = (
  points: readonly LatLon[],
  call: {referenceDepthM: number | null},
) => Promise<HazardQueryResult>;

export interface CheckOptions {
  draftM: number | null;
  keelClearanceM?: number | null;
  stepM?: number;
  sampler?: PointSampler;
  batchSampler?: BatchSampler;
  hazardSource?: HazardSource;
  hazards?: HazardQueryResult;
}

export function requiredDepth(
  draftM: number | null | undefined,
  keelClearanceM: number | null | undefined,
): number | null {
  if (typeof draftM !== 'number' || !Number.isFinite(draftM) || draftM <= 0) return null;
  const clearance =
    typeof keelClearanceM === 'number' && Number.isFinite(keelClearanceM) && keelClearanceM >= 0 ? keelClearanceM : 0;
  return draftM + clearance;
}

/** Clear only when charted more than 5 cm deeper than needed. */
export function sampleVerdict(depthM: number | null, requiredM: number | null): Verdict {
  if (depthM === null || requiredM === null || !Number.isFinite(depthM)) return 'unknown';
  return depthM > requiredM - 0.05 ? 'clear' : 'shallow';
}

export const initialHazardCheck = (): HazardCheck => ({
  coverage: 'not-checked',
  hazards: [],
  chartedDangerCount: 0,
  unknownDepthCount: 0,
  shoalerThanAreaCount: 0,
  shoalerThanRequiredCount: 0,
  droppedHazardCount: 0,
  unansweredQueryCount: 0,
  corridorM: null,
  degradedSampleCount: 0,
});

const M_PER_DEG_LAT = 110540;
const M_PER_DEG_LON = 111320;
const HAZARD_MARK_M = 50;

function flat(a: LatLon, b: LatLon, cosLat: number): number {
  return Math.hypot((a.lon - b.lon) * M_PER_DEG_LON * cosLat, (a.lat - b.lat) * M_PER_DEG_LAT);
}

function lineDistance(p: LatLon, line: readonly LatLon[], cosLat: number): number | null {
  if (line.length < 2) return null;
  let best = Infinity;
  for (let i = 1; i < line.length; i++) {
    const a = line[i - 1]!,
      b = line[i]!;
    const bx = (b.lon - a.lon) * M_PER_DEG_LON * cosLat,
      by = (b.lat - a.lat) * M_PER_DEG_LAT;
    const px = (p.lon - a.lon) * M_PER_DEG_LON * cosLat,
      py = (p.lat - a.lat) * M_PER_DEG_LAT;
    const l2 = bx * bx + by * by;
    const t = l2 === 0 ? 0 : Math.max(0, Math.min(1, (px * bx + py * by) / l2));
    best = Math.min(best, Math.hypot(px - t * bx, py - t * by));
  }
  return best;
}

export async function checkRouteDepths(route: Route, options: CheckOptions): Promise<DepthCheckResult> {
  const required = requiredDepth(options.draftM, options.keelClearanceM);
  const clearance =
    typeof options.keelClearanceM === 'number' && options.keelClearanceM >= 0 ? options.keelClearanceM : 0;
  const positions = densifyRoute(route, options.stepM ?? 100);
  const keys = positions.map((p) => positionKey(p.lat, p.lon));

  // Depths: each distinct position asked once, of the batch first and then of the point sampler.
  const unique: {key: string; p: LatLon}[] = [];
  const seen = new Set<string>();
  positions.forEach((p, i) => {
    if (seen.has(keys[i]!)) return;
    seen.add(keys[i]!);
    unique.push({key: keys[i]!, p});
  });
  const depths = new Map<string, {depthM: number | null; failed: boolean}>();
  if (options.batchSampler && unique.length > 0) {
    try {
      const answer = await options.batchSampler(unique.map((u) => u.p));
      if (!Array.isArray(answer) || answer.length !== unique.length) throw new Error('wrong length');
      unique.forEach((u, i) => {
        const entry = answer[i] as unknown;
        if (typeof entry !== 'object' || entry === null || (entry as {failed?: unknown}).failed) {
          depths.set(u.key, {depthM: null, failed: true});
          return;
        }
        const d = (entry as {depthM?: unknown}).depthM;
        depths.set(u.key, {depthM: typeof d === 'number' && Number.isFinite(d) ? d : null, failed: false});
      });
    } catch {
      for (const u of unique) depths.set(u.key, {depthM: null, failed: true});
    }
  }
  for (const u of unique) {
    if (depths.has(u.key)) continue;
    if (!options.sampler) {
      depths.set(u.key, {depthM: null, failed: true});
      continue;
    }
    try {
      const d = await options.sampler(u.p.lat, u.p.lon);
      depths.set(u.key, {depthM: typeof d === 'number' && Number.isFinite(d) ? d : null, failed: false});
    } catch {
      depths.set(u.key, {depthM: null, failed: true});
    }
  }

  let charted = 0,
    noData = 0,
    failedCount = 0;
  let shallowest: number | null = null;
  const samples: DepthSample[] = positions.map((p, i) => {
    const found = depths.get(keys[i]!) ?? {depthM: null, failed: true};
    if (found.depthM !== null) {
      charted++;
      shallowest = shallowest === null ? found.depthM : Math.min(shallowest, found.depthM);
    } else if (found.failed) failedCount++;
    else noData++;
    return {lat: p.lat, lon: p.lon, depthM: found.depthM, verdict: sampleVerdict(found.depthM, required)};
  });

  // Dangers.
  const check = initialHazardCheck();
  let answer: HazardQueryResult | null = null;
  let asked = false;
  if (samples.length > 0) {
    if (options.hazards) {
      answer = options.hazards;
      asked = true;
    } else if (options.hazardSource) {
      asked = true;
      try {
        answer = await options.hazardSource(positions, {referenceDepthM: required});
      } catch {
        answer = null;
      }
    }
  }
  const degrade = () => {
    for (const s of samples) {
      if (s.verdict !== 'clear') continue;
      s.verdict = 'unknown';
      check.degradedSampleCount++;
    }
  };
  if (asked && (answer === null || !Array.isArray(answer.hazards))) {
    check.coverage = 'incomplete';
    check.unansweredQueryCount = 1;
    degrade();
  } else if (asked && answer) {
    const corridor = Number.isFinite(answer.corridorM) ? answer.corridorM : null;
    for (const hazard of answer.hazards) {
      if (!Number.isFinite(hazard.lat) || !Number.isFinite(hazard.lon)) {
        check.hazards.push({hazard, sampleIndex: null, legIndex: null, sampleDistanceM: null});
        continue;
      }
      const cosLat = Math.cos((hazard.lat * Math.PI) / 180);
      let nearest = 0,
        nearestM = Infinity;
      samples.forEach((s, i) => {
        const d = flat(s, hazard, cosLat);
        if (d < nearestM) {
          nearestM = d;
          nearest = i;
        }
      });
      const fromLine = lineDistance(hazard, samples, cosLat) ?? nearestM;
      if (fromLine <= HAZARD_MARK_M) {
        const reach = Math.min(corridor ?? Infinity, HAZARD_MARK_M);
        samples.forEach((s, i) => {
          if (i === nearest || flat(s, hazard, cosLat) <= reach) s.verdict = worstVerdict([s.verdict, 'hazard']);
        });
      }
      check.hazards.push({hazard, sampleIndex: nearest, legIndex: null, sampleDistanceM: nearestM});
    }
    check.coverage = answer.complete ? 'complete' : 'incomplete';
    check.chartedDangerCount = answer.counts?.total ?? answer.hazards.length;
    check.unknownDepthCount = answer.counts?.unknownDepth ?? 0;
    check.shoalerThanAreaCount = answer.counts?.shoalerThanArea ?? 0;
    check.shoalerThanRequiredCount = answer.counts?.shoalerThanReference ?? 0;
    check.droppedHazardCount = answer.dropped?.total ?? 0;
    check.unansweredQueryCount = Array.isArray(answer.failures) ? answer.failures.length : 0;
    check.corridorM = corridor;
    if (check.coverage === 'incomplete') degrade();
  }

  const counts: Record<Verdict, number> = {clear: 0, shallow: 0, hazard: 0, unknown: 0};
  for (const s of samples) counts[s.verdict]++;

  let gapSum = 0,
    maxGap = 0;
  for (let i = 1; i < samples.length; i++) {
    const gap = distance(samples[i - 1]!, samples[i]!);
    gapSum += gap;
    maxGap = Math.max(maxGap, gap);
  }
  const sampledStepM = samples.length > 1 ? gapSum / (samples.length - 1) : null;
  const requestedStepM = 100;

  // Legs: samples dealt in order; a sample on a leg's end belongs to that leg and the next.
  const routeLegList = routeLegs(route);
  const legs: DepthCheckLeg[] = routeLegList.map((leg, legIndex) => ({
    legIndex,
    from: leg.from,
    to: leg.to,
    samples: [],
    verdict: 'unknown',
    hazards: [],
  }));
  const legOfSample: number[][] = samples.map(() => []);
  if (legs.length > 0) {
    let current = 0;
    samples.forEach((s, i) => {
      legs[current]!.samples.push(s);
      legOfSample[i]!.push(current);
      const end = legs[current]!.to;
      if (i > 0 && keys[i] === positionKey(end.lat, end.lon) && current < legs.length - 1) {
        current++;
        legs[current]!.samples.push(s);
        legOfSample[i]!.push(current);
      }
    });
    for (const leg of legs) leg.verdict = worstVerdict(leg.samples.map((s) => s.verdict));
    for (const attributed of check.hazards) {
      if (attributed.sampleIndex === null) continue;
      const legIndex = legOfSample[attributed.sampleIndex]![0] ?? null;
      attributed.legIndex = legIndex;
      if (legIndex !== null) legs[legIndex]!.hazards.push(attributed);
    }
  }

  return {
    draftM: options.draftM ?? null,
    keelClearanceM: clearance,
    requiredDepthM: required,
    samples,
    verdict: worstVerdict(samples.map((s) => s.verdict)),
    counts,
    shallowestChartedM: shallowest,
    chartedPointCount: charted,
    noDataPointCount: noData,
    failedPointCount: failedCount,
    requestedStepM,
    sampledStepM,
    maxSampleGapM: maxGap,
    stepDegradationRatio: sampledStepM === null ? null : sampledStepM / requestedStepM,
    hazardCheck: check,
    legs,
  };
}
