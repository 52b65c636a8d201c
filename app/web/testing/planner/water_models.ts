// The grid's tests' bed: a water model over a 2 km box with nothing charted unless a test adds it,
// a depth area over a box, a waypoint, the class of the cell under a position, and route ids.

import {makeArea} from '../../planner/charts/common';
import {CLASS_NAMES} from '../../planner/grid/cells';
import {cellOf} from '../../planner/grid/grid_frame';
import type {RoutingGrid} from '../../planner/grid/routing_grid';
import type {WaterModel} from '../../planner/grid/water_model';
import type {Box} from '../../planner/route/geo';
import type {Waypoint} from '../../planner/route/route_model';
import {boxRing} from './fake_tiles';

/** About 2.2 km × 2.5 km. */
export const BOX: Box = {minLat: 40, minLon: -70, maxLat: 40.02, maxLon: -69.97};

export function model(extra: Partial<WaterModel> = {}): WaterModel {
  return {
    bbox: BOX,
    depthAreas: [],
    landAreas: [],
    unsurveyedAreas: [],
    hazards: [],
    unplaceableHazardCount: 0,
    landMask: null,
    corridors: [],
    survey: null,
    complete: true,
    failures: [],
    requestCount: 0,
    log: [],
    ...extra,
  };
}

/** A depth area charted `depth` m deep in `band` over a box. */
export const deep = (box: Box = BOX, depth = 10, band = 5) =>
  makeArea([boxRing(box.minLat, box.minLon, box.maxLat, box.maxLon)], depth, band);
export const wp = (id: string, lat: number, lon: number): Waypoint => ({id, name: '', lat, lon, via: 'placed'});
export const classAtPoint = (grid: RoutingGrid, lat: number, lon: number) =>
  CLASS_NAMES[grid.classes[cellOf(grid, {lat, lon})]!];
let ids = 0;
export const makeId = () => `r${++ids}`;
