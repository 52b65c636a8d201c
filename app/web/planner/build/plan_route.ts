// Building a route across its legs: each pair of placed waypoints routed in turn, each leg judged
// usable or refused, and only when every leg has a path, the legs joined into one route. A failed
// leg is never bridged with a straight line.

import type {ChartEnv} from '../charts/chart_env';
import {tallySegments} from '../grid/grid_router';
import type {LegRouteResult, LegSegment} from '../grid/leg_result';
import {unionBox} from '../route/geo';
import {clearanceOrZero, type PlannerSettings} from '../route/planner_settings';
import {placedWaypoints, type Route, type Waypoint} from '../route/route_model';
import {type LegOptions, routeLeg} from './route_leg';

export type Refusal = 'crosses-land' | 'no-path';

export interface LegPlan {
  from: Waypoint;
  to: Waypoint;
  result: LegRouteResult;
  midRouteLandM: number;
  refusal: Refusal | null;
}

export interface RoutePlan {
  legs: LegPlan[];
  failedLegs: LegPlan[];
  routers: ('raster' | 'graph')[];
  combined: LegRouteResult | null;
}

/** Land in the middle of a leg longer than this refuses the leg: a dock's approach may cross land, a course may not. */
const MID_ROUTE_LAND_M = 10;

export interface ApproachSplit {
  start: LegSegment[];
  middle: LegSegment[];
  goal: LegSegment[];
}

/** The leading and trailing segments that make up the shore approaches, and the middle. */
export function splitApproaches(result: LegRouteResult): ApproachSplit {
  const segments = result.segments;
  let first = 0;
  for (let left = result.endpointGapM.start; left > 0 && first < segments.length; first++)
    left -= segments[first]!.distanceM;
  let last = segments.length;
  for (let left = result.endpointGapM.goal; left > 0 && last > first; last--) left -= segments[last - 1]!.distanceM;
  return {start: segments.slice(0, first), middle: segments.slice(first, last), goal: segments.slice(last)};
}

const landOf = (segments: readonly LegSegment[]) =>
  segments.reduce((sum, s) => sum + (s.cellClass === 'land' ? s.distanceM : 0), 0);

export function judgeLeg(from: Waypoint, to: Waypoint, result: LegRouteResult): LegPlan {
  const midRouteLandM = landOf(splitApproaches(result).middle);
  const refusal: Refusal | null =
    result.outcome !== 'routed' ? 'no-path' : midRouteLandM > MID_ROUTE_LAND_M ? 'crosses-land' : null;
  return {from, to, result, midRouteLandM, refusal};
}

export const endLabel = (w: Waypoint | undefined, digits: number): string => {
  if (!w) return '?';
  const name = w.name.trim();
  if (name !== '') return name;
  return Number.isFinite(w.lat) && Number.isFinite(w.lon) ? `${w.lat.toFixed(digits)}, ${w.lon.toFixed(digits)}` : '?';
};

export function joinLegs(results: readonly LegRouteResult[]): LegRouteResult {
  if (results.length === 1) return results[0]!;
  const first = results[0]!,
    last = results[results.length - 1]!;
  const waypoints: Waypoint[] = [];
  for (const r of results) {
    for (const w of r.waypoints) if (waypoints.at(-1)?.id !== w.id) waypoints.push(w);
  }
  let graphM = 0,
    rasterM = 0;
  const lanes: string[] = [];
  const log: string[] = [];
  results.forEach((r, i) => {
    if (r.routedBy === 'graph') graphM += r.distanceM;
    else rasterM += r.distanceM;
    for (const lane of r.canalLanes) if (!lanes.includes(lane)) lanes.push(lane);
    log.push(
      `── leg ${i + 1} of ${results.length}: ${endLabel(r.waypoints[0], 4)} → ${endLabel(r.waypoints.at(-1), 4)} (${r.routedBy})`,
    );
    log.push(...r.log);
  });
  // The finest grid a person must know about is the coarsest one used: the largest cell among the legs that had one.
  const cells = results.map((r) => r.cellM).filter((c): c is number => c !== null);
  const joined: LegRouteResult = {
    ...first,
    waypoints,
    segments: results.flatMap((r) => r.segments),
    outcome: 'routed',
    directDistanceM: results.reduce((sum, r) => sum + r.directDistanceM, 0),
    chartCoverage: results.some((r) => r.chartCoverage === 'incomplete') ? 'incomplete' : first.chartCoverage,
    endpointGapM: {start: first.endpointGapM.start, goal: last.endpointGapM.goal},
    failures: results.flatMap((r) => r.failures),
    bbox: results.reduce((box, r) => unionBox(box, r.bbox), first.bbox),
    cellM: cells.length > 0 ? Math.max(...cells) : null,
    routedBy: graphM > rasterM ? 'graph' : 'raster',
    canalDistanceM: results.reduce((sum, r) => sum + r.canalDistanceM, 0),
    canalLanes: lanes,
    log,
  };
  tallySegments(joined);
  return joined;
}

export function markVia(result: LegRouteResult, placed: readonly Waypoint[]): LegRouteResult {
  const ids = new Set(placed.map((w) => w.id));
  return {...result, waypoints: result.waypoints.map((w) => ({...w, via: ids.has(w.id) ? 'placed' : 'routed'}))};
}

export async function planRoute(placed: readonly Waypoint[], options: LegOptions): Promise<RoutePlan | null> {
  if (placed.length < 2) return null;
  const legs: LegPlan[] = [];
  for (let i = 1; i < placed.length; i++) {
    const from = placed[i - 1]!,
      to = placed[i]!;
    legs.push(judgeLeg(from, to, await routeLeg(from, to, options)));
  }
  const failedLegs = legs.filter((l) => l.refusal !== null);
  const routers = [...new Set(legs.map((l) => l.result.routedBy))];
  const combined = failedLegs.length === 0 ? markVia(joinLegs(legs.map((l) => l.result)), placed) : null;
  return {legs, failedLegs, routers, combined};
}

export interface InteriorStops {
  count: number;
  approachM: number;
  landM: number;
}

export function interiorStops(plan: RoutePlan): InteriorStops {
  const stops: InteriorStops = {count: 0, approachM: 0, landM: 0};
  for (let i = 1; i < plan.legs.length; i++) {
    const before = plan.legs[i - 1]!.result,
      after = plan.legs[i]!.result;
    const goalGap = before.endpointGapM.goal,
      startGap = after.endpointGapM.start;
    if (!(goalGap > 0 || startGap > 0)) continue;
    stops.count++;
    stops.approachM += goalGap + startGap;
    stops.landM += landOf(splitApproaches(before).goal) + landOf(splitApproaches(after).start);
  }
  return stops;
}

/** The planner's build: at least 2 placed waypoints and a draft; one build at a time. */
export interface RouteBuilder {
  build(route: Route, settings: PlannerSettings): Promise<RoutePlan | null>;
  readonly running: boolean;
}

export function makeRouteBuilder(env?: ChartEnv, plan: typeof planRoute = planRoute): RouteBuilder {
  let running = false;
  return {
    get running() {
      return running;
    },
    async build(route, settings) {
      const placed = placedWaypoints(route);
      if (running || placed.length < 2 || settings.draftM === null) return null;
      running = true;
      try {
        return await plan(placed, {
          draftM: settings.draftM,
          keelClearanceM: clearanceOrZero(settings),
          allowUnsurveyed: true,
          routingModel: settings.routingModel,
          ...(env ? {env} : {}),
        });
      } finally {
        running = false;
      }
    },
  };
}

/** The route with the joined waypoints of a plan whose every leg has a path; otherwise unchanged. */
export function applyPlan(route: Route, plan: RoutePlan | null): Route {
  if (!plan?.combined) return route;
  return {...route, waypoints: plan.combined.waypoints};
}
