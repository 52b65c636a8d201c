// The cheapest path between two cells of the grid: A* over the eight neighbours, each step costing
// its length times the class cost of the cell entered (a diagonal also pays the cheaper of the two
// cells beside it, and never squeezes between two blocked ones), with an octile estimate at the
// cheapest class cost and a tie-break toward the straight line.

import {NEIGHBOUR_DC as DC, NEIGHBOUR_DR as DR, type GridFrame} from './grid_frame';
import {IndexedMinHeap} from './heap';

const SQRT2 = Math.SQRT2;

export interface SearchResult {
  /** The cells from the first to the last; null when there is none, or the search was capped. */
  path: number[] | null;
  expansions: number;
  capped: boolean;
}

export function searchGrid(
  grid: Pick<GridFrame, 'cols' | 'rows'> & {cellM: number},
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
