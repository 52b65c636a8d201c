// The routing grid's frame: how many cells of what size a box takes (coarsened to stay under a
// cap), the cell of a position and a cell's centre, and the cells a line, a ring's edges or a
// ring's inside cover.

import {inBounds, type Ring} from '../charts/common';
import {type Box, type LatLon, METRES_PER_DEG_LAT, metresPerDegLon} from '../route/geo';

/** The eight neighbours of a cell by column and row step: the straight ones at even k. */
export const NEIGHBOUR_DC: readonly number[] = [1, 1, 0, -1, -1, -1, 0, 1];
export const NEIGHBOUR_DR: readonly number[] = [0, 1, 1, 1, 0, -1, -1, -1];

/** A grid's box and cells: row by row from the south-west corner. */
export interface GridFrame {
  bbox: Box;
  cols: number;
  rows: number;
  cellLatDeg: number;
  cellLonDeg: number;
}

export interface GridGeometry {
  cols: number;
  rows: number;
  sizeM: number;
  coarsened: boolean;
}

export function gridGeometry(box: Box, cellM: number, maxCells: number): GridGeometry {
  const mid = (box.minLat + box.maxLat) / 2;
  const width = Math.max(1, (box.maxLon - box.minLon) * metresPerDegLon(mid));
  const height = Math.max(1, (box.maxLat - box.minLat) * METRES_PER_DEG_LAT);
  let s = cellM;
  let cols = Math.max(1, Math.ceil(width / s));
  let rows = Math.max(1, Math.ceil(height / s));
  for (let i = 0; i < 4 && cols * rows > maxCells; i++) {
    s = s * Math.sqrt((cols * rows) / maxCells) * 1.001;
    cols = Math.max(1, Math.ceil(width / s));
    rows = Math.max(1, Math.ceil(height / s));
  }
  return {cols, rows, sizeM: s, coarsened: s > cellM * 1.0001};
}

/** The cell of a position, clamped into the grid; -1 when the position is not finite. */
export function cellOf(grid: GridFrame, p: LatLon): number {
  if (!Number.isFinite(p.lat) || !Number.isFinite(p.lon)) return -1;
  const col = Math.min(grid.cols - 1, Math.max(0, Math.floor((p.lon - grid.bbox.minLon) / grid.cellLonDeg)));
  const row = Math.min(grid.rows - 1, Math.max(0, Math.floor((p.lat - grid.bbox.minLat) / grid.cellLatDeg)));
  return row * grid.cols + col;
}

/** The centre of a cell. */
export function cellCentre(grid: Omit<GridFrame, 'rows'>, cell: number): LatLon {
  const col = cell % grid.cols,
    row = (cell - col) / grid.cols;
  return {lat: grid.bbox.minLat + (row + 0.5) * grid.cellLatDeg, lon: grid.bbox.minLon + (col + 0.5) * grid.cellLonDeg};
}

/** Calls `visit` with the cells a straight line passes through, in order, each once. */
export function walkLine(
  grid: GridFrame,
  a: LatLon,
  b: LatLon,
  skipOutside: boolean,
  visit: (cell: number) => void,
): void {
  const dc = Math.abs(b.lon - a.lon) / grid.cellLonDeg;
  const dr = Math.abs(b.lat - a.lat) / grid.cellLatDeg;
  const n = Math.min(Math.max(1, Math.ceil(Math.max(dc, dr) * 2)), (grid.cols + grid.rows) * 4);
  let last = -1;
  for (let i = 0; i <= n; i++) {
    const t = i / n;
    const p = {lat: a.lat + (b.lat - a.lat) * t, lon: a.lon + (b.lon - a.lon) * t};
    if (skipOutside && !inBounds(grid.bbox, p.lon, p.lat)) continue;
    const cell = cellOf(grid, p);
    if (cell < 0 || cell === last) continue;
    last = cell;
    visit(cell);
  }
}

export function cellsOnLine(grid: GridFrame, a: LatLon, b: LatLon): number[] {
  const cells: number[] = [];
  const seen = new Set<number>();
  walkLine(grid, a, b, false, (cell) => {
    if (seen.has(cell)) return;
    seen.add(cell);
    cells.push(cell);
  });
  return cells;
}

/** Calls `visit` for every cell whose centre lies inside the rings (even-odd), row by row over their extent. */
export function fillRings(grid: GridFrame, rings: readonly Ring[], visit: (cell: number) => void): void {
  let minLat = Infinity,
    maxLat = -Infinity;
  for (const ring of rings)
    for (const [, lat] of ring) {
      if (lat < minLat) minLat = lat;
      if (lat > maxLat) maxLat = lat;
    }
  const {bbox, cellLatDeg, cellLonDeg, cols} = grid;
  const row0 = Math.max(0, Math.ceil((minLat - bbox.minLat) / cellLatDeg - 0.5));
  const row1 = Math.min(grid.rows - 1, Math.floor((maxLat - bbox.minLat) / cellLatDeg - 0.5));
  const xs: number[] = [];
  for (let row = row0; row <= row1; row++) {
    const lat = bbox.minLat + (row + 0.5) * cellLatDeg;
    xs.length = 0;
    for (const ring of rings) {
      for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
        const [xi, yi] = ring[i]!,
          [xj, yj] = ring[j]!;
        if (yi > lat !== yj > lat) xs.push(xi + ((lat - yi) * (xj - xi)) / (yj - yi));
      }
    }
    xs.sort((p, q) => p - q);
    for (let k = 0; k + 1 < xs.length; k += 2) {
      const c0 = Math.max(0, Math.ceil((xs[k]! - bbox.minLon) / cellLonDeg - 0.5));
      const c1 = Math.min(cols - 1, Math.floor((xs[k + 1]! - bbox.minLon) / cellLonDeg - 0.5));
      for (let col = c0; col <= c1; col++) visit(row * cols + col);
    }
  }
}

/** Calls `visit` for the cells every ring edge passes through, skipping points outside the box. */
export function traceRings(grid: GridFrame, rings: readonly Ring[], visit: (cell: number) => void): void {
  for (const ring of rings) {
    for (let i = 1; i < ring.length; i++) {
      const [x0, y0] = ring[i - 1]!,
        [x1, y1] = ring[i]!;
      walkLine(grid, {lat: y0, lon: x0}, {lat: y1, lon: x1}, true, visit);
    }
  }
}
