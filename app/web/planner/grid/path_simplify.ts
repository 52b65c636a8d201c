// A run of path cells of one class kept as its corners: Douglas–Peucker at a tolerance that never
// cuts a corner into worse water, then each kept corner joined to the farthest it can see.

import {type LatLon, lineDeviationM} from '../route/geo';
import {CLASS_SEVERITY} from './cells';
import {cellCentre, cellsOnLine} from './grid_frame';
import type {RoutingGrid} from './routing_grid';

function crossesWorse(grid: RoutingGrid, a: LatLon, b: LatLon, severity: number): boolean {
  for (const cell of cellsOnLine(grid, a, b)) if (CLASS_SEVERITY[grid.classes[cell]!]! > severity) return true;
  return false;
}

/** The cells of one run kept as corners: Douglas–Peucker that never cuts into worse cells, then line of sight. */
export function simplifyRun(grid: RoutingGrid, run: number[], tolerance: number): number[] {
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
      const d = lineDeviationM(points[k]!, points[i]!, points[j]!);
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
