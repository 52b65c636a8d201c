// What any router answers for one leg: the waypoints, every stretch with what it crosses, and
// the two failure shapes.

import type {Verdict} from '../depth_check/depth_check';
import {type Box, distance, type LatLon} from '../route/geo';
import type {Waypoint} from '../route/route_model';
import {type CellClass, emptyClassDistances} from './cells';

export interface LegSegment {
  from: LatLon;
  to: LatLon;
  distanceM: number;
  verdict: Verdict;
  cellClass: CellClass;
  shallowestChartedDepthM: number | null;
  cellCount: number;
  cellsWithNoChartedDepth: number;
}

export interface LegFailure {
  layerId: number;
  serviceName?: string;
  kind: string;
  bbox?: Box | null;
  reason: 'request' | 'truncated' | 'budget';
  error: string;
}

export type LegOutcome = 'routed' | 'no-path' | 'not-built';

export interface LegRouteResult {
  waypoints: Waypoint[];
  segments: LegSegment[];
  outcome: LegOutcome;
  distanceM: number;
  directDistanceM: number;
  distanceByVerdict: Record<Verdict, number>;
  distanceByCellClass: Record<CellClass, number>;
  chartCoverage: 'complete' | 'incomplete';
  endpointGapM: {start: number; goal: number};
  failures: LegFailure[];
  bbox: Box | null;
  cellM: number | null;
  requiredDepthM: number | null;
  graphComparison: null;
  routedBy: 'raster' | 'graph';
  canalDistanceM: number;
  canalLanes: string[];
  log: string[];
}

export const emptyVerdictDistances = (): Record<Verdict, number> => ({clear: 0, shallow: 0, hazard: 0, unknown: 0});

/** The coverage, failures, box and cell size a failed result carries from where it failed. */
export interface FailureContext {
  complete?: boolean;
  failures?: LegFailure[];
  bbox?: Box | null;
  cellM?: number | null;
}

export function noPathResult(
  start: Waypoint,
  goal: Waypoint,
  requiredDepthM: number | null,
  log: string[],
  coverage: 'complete' | 'incomplete' = 'complete',
  grid: FailureContext | null = null,
): LegRouteResult {
  return {
    waypoints: [start, goal],
    segments: [],
    outcome: 'no-path',
    distanceM: 0,
    directDistanceM: Number.isFinite(start.lat + goal.lat + start.lon + goal.lon) ? distance(start, goal) : 0,
    distanceByVerdict: emptyVerdictDistances(),
    distanceByCellClass: emptyClassDistances(),
    chartCoverage: grid?.complete === false ? 'incomplete' : coverage,
    endpointGapM: {start: 0, goal: 0},
    failures: grid?.failures ?? [],
    bbox: grid?.bbox ?? null,
    cellM: grid?.cellM ?? null,
    requiredDepthM,
    graphComparison: null,
    routedBy: 'raster',
    canalDistanceM: 0,
    canalLanes: [],
    log,
  };
}

export function notBuiltResult(
  start: Waypoint,
  goal: Waypoint,
  requiredDepthM: number | null,
  log: string[],
  coverage: 'complete' | 'incomplete' = 'incomplete',
  grid: FailureContext | null = null,
): LegRouteResult {
  const direct = Number.isFinite(start.lat + goal.lat + start.lon + goal.lon) ? distance(start, goal) : 0;
  const result = noPathResult(start, goal, requiredDepthM, log, coverage, grid);
  result.outcome = 'not-built';
  result.distanceM = direct;
  result.segments = [
    {
      from: start,
      to: goal,
      distanceM: direct,
      verdict: 'unknown',
      cellClass: 'unknown',
      shallowestChartedDepthM: null,
      cellCount: 0,
      cellsWithNoChartedDepth: 0,
    },
  ];
  result.distanceByVerdict.unknown = direct;
  result.distanceByCellClass.unknown = direct;
  return result;
}

export function routedWaypoint(p: LatLon, makeId: () => string): Waypoint {
  return {id: makeId(), name: '', lat: p.lat, lon: p.lon, via: 'routed'};
}
