// The grid's tests' bed: a water model over a 2 km box with nothing charted unless a test adds it,
// a depth area over a box, a waypoint, the class of the cell under a position, route ids, and a
// small grid drawn cell by cell.

import {makeArea} from '../../planner/charts/common';
import {CAUTION, CLASS_NAMES, emptyClassDistances, LAND, PASSABLE, SHALLOW, UNKNOWN} from '../../planner/grid/cells';
import {cellOf} from '../../planner/grid/grid_frame';
import type {RoutingGrid} from '../../planner/grid/routing_grid';
import {emptyWaterModel, type WaterModel} from '../../planner/grid/water_model';
import {type Box, METRES_PER_DEG_LAT, metresPerDegLon} from '../../planner/route/geo';
import type {Waypoint} from '../../planner/route/route_model';
import {boxRing} from './fake_tiles';

/** About 2.2 km × 2.5 km. */
export const BOX: Box = {minLat: 40, minLon: -70, maxLat: 40.02, maxLon: -69.97};

export function model(extra: Partial<WaterModel> = {}): WaterModel {
  return {...emptyWaterModel(BOX), ...extra};
}

/** A depth area charted `depth` m deep in `band` over a box. */
export const deep = (box: Box = BOX, depth = 10, band = 5) =>
  makeArea([boxRing(box.minLat, box.minLon, box.maxLat, box.maxLon)], depth, band);
export const wp = (id: string, lat: number, lon: number): Waypoint => ({id, name: '', lat, lon, via: 'placed'});
export const classAtPoint = (grid: RoutingGrid, lat: number, lon: number) =>
  CLASS_NAMES[grid.classes[cellOf(grid, {lat, lon})]!];
let ids = 0;
export const makeId = () => `r${++ids}`;

const DRAWN: Record<string, number> = {'.': PASSABLE, '#': LAND, c: CAUTION, s: SHALLOW, '?': UNKNOWN};

/**
 * A grid of 10 m cells drawn north row first: "." passable, "#" land, "c" caution, "s" shallow,
 * "?" unknown. `at(col, row)` is a cell counted from the drawing's top left.
 */
export function drawnGrid(
  drawing: readonly string[],
  cellM = 10,
): {grid: RoutingGrid; at: (col: number, row: number) => number} {
  const rows = drawing.length;
  const cols = drawing[0]!.length;
  const cellLatDeg = cellM / METRES_PER_DEG_LAT;
  const cellLonDeg = cellM / metresPerDegLon(40);
  const classes = new Uint8Array(cols * rows);
  drawing.forEach((line, r) => {
    for (let c = 0; c < cols; c++) classes[(rows - 1 - r) * cols + c] = DRAWN[line[c]!]!;
  });
  const grid: RoutingGrid = {
    bbox: {minLat: 40, minLon: -70, maxLat: 40 + rows * cellLatDeg, maxLon: -70 + cols * cellLonDeg},
    cols,
    rows,
    cellLatDeg,
    cellLonDeg,
    cellM,
    coarsenedFromM: null,
    classes,
    chartedDepthM: new Float64Array(cols * rows).fill(10),
    requiredDepthM: 2,
    corridorAppliedM: 0,
    counts: emptyClassDistances(),
    complete: true,
    failures: [],
    log: [],
  };
  return {grid, at: (col, row) => (rows - 1 - row) * cols + col};
}
