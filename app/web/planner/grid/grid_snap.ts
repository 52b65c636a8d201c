// Snapping a leg's end that sits on water the boat cannot use (a marina charted as land, a berth
// behind a shoal) to the nearest usable water within reach that the other end's water connects to,
// judged by the worst cell on the way there (on a finer grid where one is given).

import {type Box, distance, type LatLon, METRES_PER_DEG_LAT, metresPerDegLon} from '../route/geo';
import {CLASS_NAMES, CLASS_SEVERITY, LAND} from './cells';
import {cellCentre, cellsOnLine, NEIGHBOUR_DC as DC, NEIGHBOUR_DR as DR} from './grid_frame';
import type {RoutingGrid} from './routing_grid';

interface Snap {
  piece: number;
  cell: number;
  distanceM: number;
}

export interface SnapOptions {
  maxSnapM: number;
  fineGridAt?: (box: Box) => RoutingGrid | null;
}

export type SnapOutcome =
  | {ok: true; from: number; to: number; startGap: number; goalGap: number}
  | {ok: false; line: string};

const endWords = (grid: RoutingGrid, cell: number): string => {
  const c = grid.classes[cell]!;
  return c === LAND ? 'charted land' : `${CLASS_NAMES[c]} water`;
};

/** Labels the connected pieces of routable cells; a diagonal joins unless both cells beside it are blocked. */
export function labelPieces(grid: Pick<RoutingGrid, 'cols' | 'rows'>, routable: Uint8Array): Int32Array {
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

/**
 * The cells the search runs between: each end's own cell where the boat can use it, else the
 * nearest usable cell of a piece of water both ends reach. Says why not when there is none.
 */
export function snapEnds(
  grid: RoutingGrid,
  routable: Uint8Array,
  ends: {start: LatLon; goal: LatLon; startCell: number; goalCell: number},
  {maxSnapM, fineGridAt}: SnapOptions,
  log: string[],
): SnapOutcome {
  const {start, goal, startCell, goalCell} = ends;
  const startBlocked = !routable[startCell],
    goalBlocked = !routable[goalCell];
  if (!startBlocked && !goalBlocked) return {ok: true, from: startCell, to: goalCell, startGap: 0, goalGap: 0};
  const {cols, rows, cellM} = grid;
  const pieces = labelPieces(grid, routable);
  const candidates = (p: LatLon, cell: number): Snap[] => {
    const fine = fineGridAt?.(boxAround(p, maxSnapM)) ?? null;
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
    return {
      ok: false,
      line: `NO-WATER: the start waypoint sits on ${endWords(grid, startCell)} with no water this boat can use within ${maxSnapM} m of it. No path was computed.`,
    };
  }
  const goalOptions = goalBlocked
    ? candidates(goal, goalCell)
    : [{piece: pieces[goalCell]!, cell: goalCell, distanceM: 0}];
  if (goalOptions.length === 0) {
    return {
      ok: false,
      line: `NO-WATER: the goal waypoint sits on ${endWords(grid, goalCell)} with no water this boat can use within ${maxSnapM} m of it. No path was computed.`,
    };
  }
  const goalByPiece = new Map(goalOptions.map((g) => [g.piece, g]));
  let chosen: [Snap, Snap] | null = null;
  for (const s of startOptions) {
    const g = goalByPiece.get(s.piece);
    if (!g) continue;
    if (!chosen || s.distanceM + g.distanceM < chosen[0].distanceM + chosen[1].distanceM) chosen = [s, g];
  }
  if (!chosen) {
    return {
      ok: false,
      line: 'the water nearest the start and the water nearest the destination are not connected by water this boat can use; no path was computed',
    };
  }
  const [startGap, goalGap] = [chosen[0].distanceM, chosen[1].distanceM];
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
  return {ok: true, from: chosen[0].cell, to: chosen[1].cell, startGap, goalGap};
}
