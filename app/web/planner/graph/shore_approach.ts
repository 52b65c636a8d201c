// The stretch between a waypoint on a dock or in a marina and the graph node the path starts
// from: not routed, but judged against the chart and, where the mask allows, drawn round charted
// structures through open water.

import {type ChartEnv, pageChartEnv} from '../charts/chart_env';
import {type CellClass, CLASS_NAMES, CLASS_SEVERITY} from '../grid/cells';
import {cellOf, cellsOnLine} from '../grid/grid_frame';
import {IndexedMinHeap} from '../grid/heap';
import {buildGrid} from '../grid/routing_grid';
import {buildWaterModel, type WaterModel} from '../grid/water_model';
import {type Box, boxOf, distance, type LatLon, METRES_PER_DEG_LAT, metresPerDegLon} from '../route/geo';

export interface JudgeOptions {
  env?: ChartEnv;
  budgetMs?: number;
  buildModel?: (box: Box, env: ChartEnv) => Promise<WaterModel>;
}

const JUDGE_MARGIN_M = 500;

/** The worst class on the straight approach, or null when it could not be known in time. */
export async function judgeShoreApproach(
  waypoint: LatLon,
  node: LatLon,
  requiredDepthM: number | null,
  options: JudgeOptions = {},
  log: string[] = [],
): Promise<CellClass | null> {
  const env = options.env ?? pageChartEnv();
  const budget = options.budgetMs ?? 12000;
  const box = boxOf([waypoint, node], JUDGE_MARGIN_M);
  if (!box) return null;
  const timer = env.clock.timer(budget);
  try {
    const built = (options.buildModel ?? buildWaterModel)(box, env);
    built.catch(() => {}); // its answer may come after the time-out, and is then ignored
    const model = await Promise.race([built, timer.fired.then(() => null)]);
    if (model === null) {
      log.push('the shore approach was not examined in time (the chart service is slow); it is reported as not known');
      return null;
    }
    if (!model.complete) {
      log.push('the shore approach could not be fully examined; it is reported as not known');
      return null;
    }
    const grid = buildGrid(model, {bbox: box, cellM: 60, requiredDepthM});
    let worst = grid.classes[cellOf(grid, waypoint)]!;
    for (const cell of cellsOnLine(grid, waypoint, node)) {
      const c = grid.classes[cell]!;
      if (CLASS_SEVERITY[c]! > CLASS_SEVERITY[worst]!) worst = c;
    }
    return CLASS_NAMES[worst]!;
  } catch {
    return null;
  } finally {
    timer.clear();
  }
}

export type WaterAt = (p: LatLon) => 'water' | 'land' | 'unknown';

const NEAR_M = 150;
const LINK_SAMPLE_M = 5;
const MIN_ALLOWANCE_M = 30;

/** Inner points of a way from a to b through open water, or null (drawn straight). */
export function approachAroundStructures(
  a: LatLon,
  b: LatLon,
  mask: WaterAt | null,
  chartLand: ((p: LatLon) => boolean) | null,
): LatLon[] | null {
  if (!mask) return null;
  const d = distance(a, b);
  if (d < 36) return null;
  const open = (p: LatLon) => mask(p) === 'water' && !(chartLand?.(p) ?? false);
  const first = Math.max(150, 0.6 * d);
  return (
    localSearch(a, b, first, open, false) ??
    localSearch(a, b, Math.max(1200, 1.5 * d), open, false) ??
    localSearch(a, b, first, open, true)
  );
}

function nonOpenLength(p: LatLon, q: LatLon, open: (p: LatLon) => boolean): number {
  const length = distance(p, q);
  const steps = Math.max(1, Math.ceil(length / LINK_SAMPLE_M));
  let blocked = 0;
  for (let k = 0; k <= steps; k++) {
    if (!open({lat: p.lat + ((q.lat - p.lat) * k) / steps, lon: p.lon + ((q.lon - p.lon) * k) / steps})) blocked++;
  }
  return blocked * (length / steps);
}

function localSearch(
  a: LatLon,
  b: LatLon,
  marginM: number,
  open: (p: LatLon) => boolean,
  lifted: boolean,
): LatLon[] | null {
  const box = boxOf([a, b], marginM)!;
  const mid = (box.minLat + box.maxLat) / 2;
  const widthM = (box.maxLon - box.minLon) * metresPerDegLon(mid);
  const heightM = (box.maxLat - box.minLat) * METRES_PER_DEG_LAT;
  const cellM = Math.max(12, Math.max(widthM, heightM) / 900);
  if (cellM > 16) return null;
  const cols = Math.min(900, Math.max(2, Math.round(widthM / cellM)));
  const rows = Math.min(900, Math.max(2, Math.round(heightM / cellM)));
  const cellLon = (box.maxLon - box.minLon) / cols,
    cellLat = (box.maxLat - box.minLat) / rows;
  const frame = {bbox: box, cols, rows, cellLatDeg: cellLat, cellLonDeg: cellLon};
  const n = cols * rows;
  const state = new Uint8Array(n); // 0 untested, 1 open, 2 closed
  const centre = (cell: number): LatLon => {
    const col = cell % cols,
      row = (cell - col) / cols;
    return {lat: box.minLat + (row + 0.5) * cellLat, lon: box.minLon + (col + 0.5) * cellLon};
  };
  const isOpen = (cell: number) => {
    if (state[cell] === 0) state[cell] = open(centre(cell)) ? 1 : 2;
    return state[cell] === 1;
  };
  const startCell = cellOf(frame, a),
    goalCell = cellOf(frame, b);
  const nearRadius = Math.max(1, Math.round(NEAR_M / cellM));
  const around = (cell: number, visit: (other: number, p: LatLon) => void) => {
    const col = cell % cols,
      row = (cell - col) / cols;
    for (let r = Math.max(0, row - nearRadius); r <= Math.min(rows - 1, row + nearRadius); r++) {
      for (let c = Math.max(0, col - nearRadius); c <= Math.min(cols - 1, col + nearRadius); c++) {
        const other = r * cols + c;
        const p = centre(other);
        if (distance(centre(cell), p) <= NEAR_M) visit(other, p);
      }
    }
  };
  const allowance = (end: LatLon, cell: number) => {
    if (lifted) return Infinity;
    let smallest = Infinity;
    around(cell, (other, p) => {
      if (isOpen(other)) smallest = Math.min(smallest, nonOpenLength(end, p, open));
    });
    return smallest === 0 || smallest === Infinity ? MIN_ALLOWANCE_M : Math.max(MIN_ALLOWANCE_M, smallest + 15);
  };
  const startAllowance = allowance(a, startCell);
  const goalAllowance = allowance(b, goalCell);

  const g = new Float64Array(n + 1).fill(Infinity);
  const came = new Int32Array(n + 1).fill(-1);
  const closed = new Uint8Array(n + 1);
  const heap = new IndexedMinHeap(n + 1);
  const GOAL = n; // the goal itself, reached by a direct link from a nearby cell
  const gc = goalCell % cols,
    gr = (goalCell - gc) / cols;
  const h = (cell: number) => {
    if (cell === GOAL) return 0;
    const col = cell % cols,
      row = (cell - col) / cols;
    const dx = Math.abs(col - gc),
      dy = Math.abs(row - gr);
    return (Math.max(dx, dy) + 0.414 * Math.min(dx, dy)) * cellM;
  };
  const relax = (cell: number, from: number, cost: number) => {
    if (cost < g[cell]!) {
      g[cell] = cost;
      came[cell] = from;
      heap.push(cell, cost + h(cell));
    }
  };
  relax(startCell, -1, 0);
  around(startCell, (other, p) => {
    if (other !== startCell && isOpen(other) && nonOpenLength(a, p, open) <= startAllowance)
      relax(other, -1, distance(a, p));
  });
  const limit = Math.min(2_000_000, 3 * n);
  let pops = 0;
  while (heap.size > 0 && pops++ < limit) {
    const cell = heap.pop();
    if (closed[cell]) continue;
    closed[cell] = 1;
    if (cell === GOAL) break;
    const here = centre(cell);
    if (distance(here, centre(goalCell)) <= NEAR_M && nonOpenLength(here, b, open) <= goalAllowance) {
      relax(GOAL, cell, g[cell]! + distance(here, b));
    }
    const col = cell % cols,
      row = (cell - col) / cols;
    for (let dr = -1; dr <= 1; dr++) {
      for (let dc = -1; dc <= 1; dc++) {
        if (dr === 0 && dc === 0) continue;
        const c = col + dc,
          r = row + dr;
        if (c < 0 || r < 0 || c >= cols || r >= rows) continue;
        const next = r * cols + c;
        if (closed[next]) continue;
        if (next !== goalCell && next !== startCell && !isOpen(next)) continue;
        if (dr !== 0 && dc !== 0 && !(isOpen(row * cols + c) && isOpen(r * cols + col))) continue;
        relax(next, cell, g[cell]! + (dr !== 0 && dc !== 0 ? 1.414 : 1) * cellM);
      }
    }
    if (cell === goalCell) relax(GOAL, cell, g[cell]! + distance(here, b));
  }
  if (!closed[GOAL]) return null;
  const cells: number[] = [];
  for (let c = came[GOAL]!; c >= 0; c = came[c]!) cells.push(c);
  cells.reverse();
  const path = [a, ...cells.map(centre), b];
  // Pulled straight: each point to the farthest later one whose chord stays open.
  const chordOpen = (p: LatLon, q: LatLon) => nonOpenLength(p, q, open) === 0;
  const kept: LatLon[] = [];
  let at = 0;
  while (at < path.length - 1) {
    let next = at + 1;
    for (let j = path.length - 1; j > at + 1; j--) {
      if (chordOpen(path[at]!, path[j]!)) {
        next = j;
        break;
      }
    }
    if (next < path.length - 1) kept.push(path[next]!);
    at = next;
  }
  return kept.length > 0 ? kept : null;
}
