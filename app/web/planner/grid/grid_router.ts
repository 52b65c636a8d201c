// The planner's own router on a classed grid: snaps an end that sits ashore to the nearest usable
// water it is connected to, searches the cheapest path with A*, simplifies it without ever cutting
// into worse water, and reports every stretch for what it crosses.

import {type Box, distance, type LatLon, METRES_PER_DEG_LAT, metresPerDegLon} from '../route/geo';
import {newRouteId} from '../route/ids';
import type {Waypoint} from '../route/route_model';
import {
  type CellClass,
  CLASS_NAMES,
  CLASS_SEVERITY,
  CLASS_VERDICT,
  classCosts,
  emptyClassDistances,
  LAND,
} from './cells';
import {cellCentre, cellOf, cellsOnLine} from './grid_frame';
import {IndexedMinHeap} from './heap';
import {emptyVerdictDistances, type LegRouteResult, type LegSegment, noPathResult, routedWaypoint} from './leg_result';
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

interface Snap {
  piece: number;
  cell: number;
  distanceM: number;
}

const SQRT2 = Math.SQRT2;
const DC = [1, 1, 0, -1, -1, -1, 0, 1];
const DR = [0, 1, 1, 1, 0, -1, -1, -1];

function endWords(grid: RoutingGrid, cell: number): string {
  const c = grid.classes[cell]!;
  return c === LAND ? 'charted land' : `${CLASS_NAMES[c]} water`;
}

/** Labels the connected pieces of routable cells; a diagonal joins unless both cells beside it are blocked. */
export function labelPieces(grid: RoutingGrid, routable: Uint8Array): Int32Array {
  const {cols, rows} = grid;
  const n = cols * rows;
  const label = new Int32Array(n).fill(-1);
  const queue = new Int32Array(n);
  let next = 0;
  for (let seed = 0; seed < n; seed++) {
    if (!routable[seed] || label[seed]! >= 0) continue;
    let head = 0,
      tail = 0;
    queue[tail++] = seed;
    label[seed] = next;
    while (head < tail) {
      const cell = queue[head++]!;
      const col = cell % cols,
        row = (cell - col) / cols;
      for (let k = 0; k < 8; k++) {
        const c = col + DC[k]!,
          r = row + DR[k]!;
        if (c < 0 || r < 0 || c >= cols || r >= rows) continue;
        const nb = r * cols + c;
        if (!routable[nb] || label[nb]! >= 0) continue;
        if (k % 2 === 1 && !routable[row * cols + c] && !routable[r * cols + col]) continue;
        label[nb] = next;
        queue[tail++] = nb;
      }
    }
    next++;
  }
  return label;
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
  const maxSnapM = options.maxSnapM ?? 5000;
  let from = startCell,
    to = goalCell;
  let startGap = 0,
    goalGap = 0;
  const startBlocked = !routable[startCell],
    goalBlocked = !routable[goalCell];
  if (startBlocked || goalBlocked) {
    const pieces = labelPieces(grid, routable);
    const candidates = (p: LatLon, cell: number): Snap[] => {
      const fine = options.fineGridAt?.(boxAround(p, maxSnapM)) ?? null;
      const judge = fine ?? grid;
      const col = cell % cols,
        row = (cell - col) / cols;
      const reach = Math.ceil(maxSnapM / cellM);
      const best = new Map<number, Snap & {severity: number}>();
      for (let ring = 0; ring <= reach; ring++) {
        for (let r = row - ring; r <= row + ring; r++) {
          if (r < 0 || r >= rows) continue;
          const edge = r === row - ring || r === row + ring;
          for (let c = col - ring; c <= col + ring; c += edge ? 1 : 2 * ring || 1) {
            if (c < 0 || c >= cols) continue;
            const candidate = r * cols + c;
            if (!routable[candidate]) continue;
            const centre = cellCentre(grid, candidate);
            const d = distance(p, centre);
            if (d > maxSnapM) continue;
            let severity = 0;
            for (const on of cellsOnLine(judge, p, centre))
              severity = Math.max(severity, CLASS_SEVERITY[judge.classes[on]!]!);
            const piece = pieces[candidate]!;
            const kept = best.get(piece);
            if (!kept || severity < kept.severity || (severity === kept.severity && d < kept.distanceM)) {
              best.set(piece, {piece, cell: candidate, distanceM: d, severity});
            }
          }
        }
      }
      return [...best.values()];
    };
    const startOptions = startBlocked
      ? candidates(start, startCell)
      : [{piece: pieces[startCell]!, cell: startCell, distanceM: 0}];
    if (startOptions.length === 0) {
      return fail(
        `NO-WATER: the start waypoint sits on ${endWords(grid, startCell)} with no water this boat can use within ${maxSnapM} m of it. No path was computed.`,
      );
    }
    const goalOptions = goalBlocked
      ? candidates(goal, goalCell)
      : [{piece: pieces[goalCell]!, cell: goalCell, distanceM: 0}];
    if (goalOptions.length === 0) {
      return fail(
        `NO-WATER: the goal waypoint sits on ${endWords(grid, goalCell)} with no water this boat can use within ${maxSnapM} m of it. No path was computed.`,
      );
    }
    const goalByPiece = new Map(goalOptions.map((g) => [g.piece, g]));
    let chosen: [Snap, Snap] | null = null;
    for (const s of startOptions) {
      const g = goalByPiece.get(s.piece);
      if (!g) continue;
      if (!chosen || s.distanceM + g.distanceM < chosen[0].distanceM + chosen[1].distanceM) chosen = [s, g];
    }
    if (!chosen) {
      return fail(
        'the water nearest the start and the water nearest the destination are not connected by water this boat can use; no path was computed',
      );
    }
    [from, to] = [chosen[0].cell, chosen[1].cell];
    startGap = chosen[0].distanceM;
    goalGap = chosen[1].distanceM;
    if (startBlocked) {
      log.push(
        `SNAPPED: the start waypoint sits on ${endWords(grid, startCell)}; the path starts ${Math.round(startGap)} m away in the nearest connected water this boat can use. The gap is drawn and marked, not routed.`,
      );
    }
    if (goalBlocked) {
      log.push(
        `SNAPPED: the goal waypoint sits on ${endWords(grid, goalCell)}; the path ends ${Math.round(goalGap)} m away in the nearest connected water this boat can use. The gap is drawn and marked, not routed.`,
      );
    }
  }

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

export function boxAround(p: LatLon, marginM: number): Box {
  const dLat = marginM / METRES_PER_DEG_LAT,
    dLon = marginM / metresPerDegLon(p.lat);
  return {
    minLat: Math.max(-90, p.lat - dLat),
    maxLat: Math.min(90, p.lat + dLat),
    minLon: p.lon - dLon,
    maxLon: p.lon + dLon,
  };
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

interface SearchResult {
  path: number[] | null;
  expansions: number;
  capped: boolean;
}

function searchGrid(
  grid: RoutingGrid,
  cost: Float64Array,
  routable: Uint8Array,
  from: number,
  to: number,
  minCost: number,
  maxExpansions: number,
): SearchResult {
  const {cols, rows, cellM} = grid;
  const n = cols * rows;
  if (from === to) return {path: [from], expansions: 0, capped: false};
  const g = new Float64Array(n).fill(Infinity);
  const came = new Int32Array(n).fill(-1);
  const closed = new Uint8Array(n);
  const heap = new IndexedMinHeap(n);
  const gc = to % cols,
    gr = (to - gc) / cols;
  const sc = from % cols,
    sr = (from - sc) / cols;
  const diagM = cellM * SQRT2;
  const tie = cellM * 0.0001;
  const h = (cell: number) => {
    const col = cell % cols,
      row = (cell - col) / cols;
    const dx = Math.abs(col - gc),
      dy = Math.abs(row - gr);
    const diag = dx < dy ? dx : dy;
    const straight = (dx < dy ? dy : dx) - diag;
    return (
      (diag * diagM + straight * cellM) * minCost + Math.abs((col - gc) * (gr - sr) - (gc - sc) * (row - gr)) * tie
    );
  };
  g[from] = 0;
  heap.push(from, h(from));
  let expansions = 0;
  while (heap.size > 0) {
    const cell = heap.pop();
    if (closed[cell]) continue;
    closed[cell] = 1;
    if (cell === to) {
      const path: number[] = [];
      for (let c = to; c >= 0; c = came[c]!) path.push(c);
      return {path: path.reverse(), expansions, capped: false};
    }
    if (++expansions > maxExpansions) return {path: null, expansions: maxExpansions, capped: true};
    const col = cell % cols,
      row = (cell - col) / cols;
    const base = g[cell]!;
    for (let k = 0; k < 8; k++) {
      const c = col + DC[k]!,
        r = row + DR[k]!;
      if (c < 0 || r < 0 || c >= cols || r >= rows) continue;
      const nb = r * cols + c;
      if (!routable[nb] || closed[nb]) continue;
      let step: number;
      if (k % 2 === 0) {
        step = cellM * cost[nb]!;
      } else {
        const side = Math.min(cost[row * cols + c]!, cost[r * cols + col]!);
        const factor = Math.max(cost[nb]!, side);
        if (!Number.isFinite(factor)) continue;
        step = diagM * factor;
      }
      const tentative = base + step;
      if (tentative < g[nb]!) {
        g[nb] = tentative;
        came[nb] = cell;
        heap.push(nb, tentative + h(nb));
      }
    }
  }
  return {path: null, expansions, capped: false};
}

function localDeviationM(p: LatLon, a: LatLon, b: LatLon): number {
  const kx = metresPerDegLon(a.lat);
  const bx = (b.lon - a.lon) * kx,
    by = (b.lat - a.lat) * METRES_PER_DEG_LAT;
  const px = (p.lon - a.lon) * kx,
    py = (p.lat - a.lat) * METRES_PER_DEG_LAT;
  const length = Math.hypot(bx, by);
  return length === 0 ? Math.hypot(px, py) : Math.abs(px * by - py * bx) / length;
}

function crossesWorse(grid: RoutingGrid, a: LatLon, b: LatLon, severity: number): boolean {
  for (const cell of cellsOnLine(grid, a, b)) if (CLASS_SEVERITY[grid.classes[cell]!]! > severity) return true;
  return false;
}

/** The cells of one run kept as corners: Douglas–Peucker that never cuts into worse cells, then line of sight. */
function simplifyRun(grid: RoutingGrid, run: number[], tolerance: number): number[] {
  if (run.length <= 2) return run;
  const severity = CLASS_SEVERITY[grid.classes[run[0]!]!]!;
  const points = run.map((cell) => cellCentre(grid, cell));
  const keep = new Uint8Array(run.length);
  keep[0] = 1;
  keep[run.length - 1] = 1;
  const stack: [number, number][] = [[0, run.length - 1]];
  while (stack.length > 0) {
    const [i, j] = stack.pop()!;
    if (j - i < 2) continue;
    let worst = -1,
      worstAt = i + 1;
    for (let k = i + 1; k < j; k++) {
      const d = localDeviationM(points[k]!, points[i]!, points[j]!);
      if (d > worst) {
        worst = d;
        worstAt = k;
      }
    }
    let split: number | null = null;
    if (worst > tolerance) split = worstAt;
    else if (crossesWorse(grid, points[i]!, points[j]!, severity)) split = (i + j) >> 1;
    if (split === null) continue;
    keep[split] = 1;
    stack.push([i, split], [split, j]);
  }
  const kept: number[] = [];
  for (let k = 0; k < run.length; k++) if (keep[k]) kept.push(k);
  const out: number[] = [run[kept[0]!]!];
  let at = 0;
  while (at < kept.length - 1) {
    let next = at + 1;
    for (let k = kept.length - 1; k > at + 1; k--) {
      if (!crossesWorse(grid, points[kept[at]!]!, points[kept[k]!]!, severity)) {
        next = k;
        break;
      }
    }
    out.push(run[kept[next]!]!);
    at = next;
  }
  return out;
}
