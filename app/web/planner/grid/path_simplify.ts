// A run of path cells of one class kept as its corners: Douglas–Peucker at a tolerance that never
// cuts a corner into worse water, then each kept corner joined to the farthest it can see.

import {douglasPeucker, type LatLon} from '../route/geo';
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
  const kept = douglasPeucker(points, tolerance, (i, j) => crossesWorse(grid, points[i]!, points[j]!, severity));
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
