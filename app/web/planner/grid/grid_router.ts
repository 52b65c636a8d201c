// The planner's own router on a classed grid: snaps an end that sits ashore to the nearest usable
// water it is connected to (grid_snap.ts), searches the cheapest path with A* (grid_search.ts),
// simplifies it without ever cutting into worse water (path_simplify.ts), and reports every stretch
// for what it crosses.

import {type Box, distance, type LatLon} from '../route/geo';
import {newRouteId} from '../route/ids';
import type {Waypoint} from '../route/route_model';
import {type CellClass, CLASS_NAMES, CLASS_SEVERITY, CLASS_VERDICT, classCosts, emptyClassDistances} from './cells';
import {cellCentre, cellOf, cellsOnLine} from './grid_frame';
import {searchGrid} from './grid_search';
import {snapEnds} from './grid_snap';
import {emptyVerdictDistances, type LegRouteResult, type LegSegment, noPathResult, routedWaypoint} from './leg_result';
import {simplifyRun} from './path_simplify';
import {classAt, type RoutingGrid} from './routing_grid';

export interface GridRouteOptions {
  allowUnsurveyed?: boolean;
  classCost?: Partial<Record<CellClass, number>>;
  maxExpansions?: number;
  maxSnapM?: number;
  simplifyToleranceM?: number;
  fineGridAt?: (box: Box) => RoutingGrid | null;
  directDistanceM?: number;
  log?: string[];
  makeId?: () => string;
}

export function routeOnGrid(
  start: Waypoint,
  goal: Waypoint,
  grid: RoutingGrid,
  options: GridRouteOptions = {},
): LegRouteResult {
  const log = options.log ?? [];
  const makeId = options.makeId ?? newRouteId;
  const required = grid.requiredDepthM;
  const coverage = grid.complete ? 'complete' : 'incomplete';
  const fail = (line: string) => {
    log.push(line);
    return noPathResult(start, goal, required, log, coverage, grid);
  };
  const allow = options.allowUnsurveyed ?? false;
  const costs = classCosts(allow, options.classCost);
  if (allow) log.push('unsurveyed water is allowed on this search; any crossing of it is reported as such');
  const {cols, rows, cellM, classes} = grid;
  const n = cols * rows;
  const cost = new Float64Array(n);
  const routable = new Uint8Array(n);
  let minCost = Infinity;
  for (let i = 0; i < costs.length; i++) if (Number.isFinite(costs[i]!)) minCost = Math.min(minCost, costs[i]!);
  for (let cell = 0; cell < n; cell++) {
    cost[cell] = costs[classes[cell]!]!;
    routable[cell] = Number.isFinite(cost[cell]!) ? 1 : 0;
  }

  const startCell = cellOf(grid, start);
  const goalCell = cellOf(grid, goal);
  if (startCell < 0 || goalCell < 0) return fail('a waypoint could not be placed on the grid; no path was computed');

  // Snapping an end that sits on water this boat cannot use.
  const snapped = snapEnds(
    grid,
    routable,
    {start, goal, startCell, goalCell},
    {maxSnapM: options.maxSnapM ?? 5000, fineGridAt: options.fineGridAt},
    log,
  );
  if (!snapped.ok) return fail(snapped.line);
  const {from, to, startGap, goalGap} = snapped;

  // A* over the 8-neighbour grid.
  const maxExpansions = options.maxExpansions ?? 2_000_000;
  const search = searchGrid(grid, cost, routable, from, to, minCost, maxExpansions);
  if (search.path === null) {
    if (search.capped) {
      return fail(
        `CAPPED: the search hit its ${maxExpansions}-expansion limit before reaching the destination, so it stopped looking. No path was computed and nothing is drawn as one — this is not a finding that no route exists.`,
      );
    }
    log.push(`search: ${search.expansions} cell(s) expanded, 0 cell(s) on the path`);
    return fail(
      `no route found through charted, deep-enough water inside this area — ${search.expansions} cell(s) were examined. Nothing is drawn as a path.`,
    );
  }
  const path = search.path;
  log.push(`search: ${search.expansions} cell(s) expanded, ${path.length} cell(s) on the path`);

  // Simplification within runs of one class.
  const tolerance = options.simplifyToleranceM ?? cellM;
  const runs: number[][] = [];
  for (const cell of path) {
    const run = runs.at(-1);
    if (run && classes[run[0]!] === classes[cell]) run.push(cell);
    else runs.push([cell]);
  }
  const inner: number[] = [];
  for (const run of runs) {
    for (const cell of simplifyRun(grid, run, tolerance)) if (inner.at(-1) !== cell) inner.push(cell);
  }
  const innerPoints = inner.map((cell) => cellCentre(grid, cell));

  const waypoints: Waypoint[] = [start];
  innerPoints.forEach((p, i) => {
    if (i === 0 && startGap === 0) return;
    waypoints.push(routedWaypoint(p, makeId));
  });
  if (goalGap > 0 || waypoints.length < 2) waypoints.push(goal);
  else waypoints[waypoints.length - 1] = goal;
  log.push(
    `path: ${path.length} cell(s) → ${runs.length} run(s) of one class → ${waypoints.length} waypoint(s), simplified at a ${tolerance.toFixed(
      0,
    )} m tolerance (one cell), never across a change of class and never into a worse one`,
  );

  const segments = waypoints.slice(1).map((w, i) => gridSegment(grid, waypoints[i]!, w));
  const result = noPathResult(start, goal, required, log, coverage, grid);
  result.outcome = 'routed';
  result.waypoints = waypoints;
  result.segments = segments;
  result.endpointGapM = {start: startGap, goal: goalGap};
  if (options.directDistanceM !== undefined) result.directDistanceM = options.directDistanceM;
  tallySegments(result);
  const km = (m: number) => (m / 1000).toFixed(2);
  const v = result.distanceByVerdict;
  log.push(
    `route: ${km(result.distanceM)} km over ${segments.length} segment(s) against a ${km(result.directDistanceM)} km straight line — ${km(
      v.clear,
    )} km charted deeper than the boat needs, ${km(v.shallow)} km charted shallower, ${km(
      v.hazard,
    )} km with a charted danger or land, ${km(v.unknown)} km with nothing charted`,
  );
  if (!grid.complete) {
    log.push(
      'part of the chart behind this route went unread, so no stretch of it is reported as charted deeper than the boat needs, whatever the depth areas that did arrive say',
    );
  }
  return result;
}

/** Sums a result's segments into its distances. */
export function tallySegments(result: LegRouteResult): void {
  result.distanceM = 0;
  result.distanceByVerdict = emptyVerdictDistances();
  result.distanceByCellClass = emptyClassDistances();
  for (const s of result.segments) {
    result.distanceM += s.distanceM;
    result.distanceByVerdict[s.verdict] += s.distanceM;
    result.distanceByCellClass[s.cellClass] += s.distanceM;
  }
}

/** A stretch between two points judged by the worst cell it crosses. */
export function gridSegment(grid: RoutingGrid, from: LatLon, to: LatLon): LegSegment {
  let worst = classAt(grid, from);
  let shallowest: number | null = null;
  let noDepth = 0;
  const cells = cellsOnLine(grid, from, to);
  for (const cell of cells) {
    const c = grid.classes[cell]!;
    if (CLASS_SEVERITY[c]! > CLASS_SEVERITY[worst]!) worst = c;
    const d = grid.chartedDepthM[cell]!;
    if (Number.isNaN(d)) noDepth++;
    else shallowest = shallowest === null ? d : Math.min(shallowest, d);
  }
  const cellClass = CLASS_NAMES[worst]!;
  let verdict = CLASS_VERDICT[cellClass];
  if (verdict === 'clear' && !grid.complete) verdict = 'unknown';
  return {
    from: {lat: from.lat, lon: from.lon},
    to: {lat: to.lat, lon: to.lon},
    distanceM: distance(from, to),
    verdict,
    cellClass,
    shallowestChartedDepthM: shallowest,
    cellCount: cells.length,
    cellsWithNoChartedDepth: noDepth,
  };
}
