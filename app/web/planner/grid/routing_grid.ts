// The water model rasterised into a grid of classed cells: charted depths by band, shoal
// outlines, land, unsurveyed water, the land mask, dangers, survey water, a standoff around what
// must not be crossed, and charted channels opened through it (channel_lanes.ts). The grid's frame
// and its line and ring rasterising are in grid_frame.ts.

import {type Bounds, inBounds} from '../charts/common';
import {type Box, type LatLon, METRES_PER_DEG_LAT, metresPerDegLon} from '../route/geo';
import {
  CELL_MARKS,
  type CellClass,
  CLASS_NAMES,
  CLASS_SEVERITY,
  HAZARD,
  LAND,
  PASSABLE,
  SHALLOW,
  SURVEY,
  UNKNOWN,
} from './cells';
import {openChannels} from './channel_lanes';
import {cellCentre, cellOf, fillRings, type GridFrame, gridGeometry, traceRings, walkLine} from './grid_frame';
import type {LegFailure} from './leg_result';
import type {ModelHazard, WaterModel} from './water_model';

export interface RoutingGrid extends GridFrame {
  cellM: number;
  coarsenedFromM: number | null;
  classes: Uint8Array;
  chartedDepthM: Float64Array;
  requiredDepthM: number | null;
  corridorAppliedM: number;
  counts: Record<CellClass, number>;
  complete: boolean;
  failures: LegFailure[];
  log: string[];
}

export interface GridOptions {
  bbox?: Box;
  cellM?: number;
  maxCells?: number;
  requiredDepthM: number | null;
  corridorHalfWidthM?: number;
}

/** The class of the cell under a position; outside the grid nothing is known. */
export function classAt(grid: RoutingGrid, p: LatLon): number {
  if (!inBounds(grid.bbox, p.lon, p.lat)) return UNKNOWN;
  const cell = cellOf(grid, p);
  return cell < 0 ? UNKNOWN : grid.classes[cell]!;
}

function traceHazard(grid: GridFrame, hazard: ModelHazard, visit: (cell: number) => void): boolean {
  const v = hazard.vertices;
  if (v.length === 0) return false;
  if (v.length === 1) {
    const [lon, lat] = v[0]!;
    if (inBounds(grid.bbox, lon, lat)) visit(cellOf(grid, {lat, lon}));
    return true;
  }
  for (let i = 1; i < v.length; i++) {
    walkLine(grid, {lat: v[i - 1]![1], lon: v[i - 1]![0]}, {lat: v[i]![1], lon: v[i]![0]}, true, visit);
  }
  return true;
}

const {land: F_LAND, danger: F_DANGER, shoal: F_SHOAL, unsurveyed: F_UNSURVEYED, maskWater: F_MASK_WATER} = CELL_MARKS;

const RESTRICTIVE: readonly number[] = [0, 0, 2, 3, 4, 0, 0];
const CLASS_OF_RESTRICTIVE = [PASSABLE, PASSABLE, SHALLOW, HAZARD, LAND];

export function buildGrid(model: WaterModel, options: GridOptions): RoutingGrid {
  const bbox = options.bbox ?? model.bbox;
  const requestedM = options.cellM ?? 60;
  const geometry = gridGeometry(bbox, requestedM, options.maxCells ?? 1_000_000);
  const {cols, rows} = geometry;
  const mid = (bbox.minLat + bbox.maxLat) / 2;
  const cellLatDeg = (bbox.maxLat - bbox.minLat) / rows || 1 / METRES_PER_DEG_LAT;
  const cellLonDeg = (bbox.maxLon - bbox.minLon) / cols || 1 / metresPerDegLon(mid);
  const cellM = Math.min(cellLatDeg * METRES_PER_DEG_LAT, cellLonDeg * metresPerDegLon(mid));
  const n = cols * rows;
  const frame: GridFrame = {bbox, cols, rows, cellLatDeg, cellLonDeg};
  const required = options.requiredDepthM;
  const log: string[] = [];

  const depth = new Float64Array(n).fill(NaN);
  const band = new Float64Array(n).fill(-Infinity);
  const flags = new Uint8Array(n);

  // 1. Charted depth: the highest band, then the smallest depth.
  for (const area of model.depthAreas) {
    if (area.drval1 === null || !overlaps(area, bbox)) continue;
    const d = area.drval1,
      b = area.band;
    fillRings(frame, area.rings, (cell) => {
      if (b > band[cell]! || (b === band[cell] && !(depth[cell]! <= d))) {
        band[cell] = b;
        depth[cell] = d;
      }
    });
  }
  // 2. Shoal outlines, where no finer band overrules them.
  if (required !== null) {
    for (const area of model.depthAreas) {
      if (area.drval1 === null || area.drval1 > required || !overlaps(area, bbox)) continue;
      traceRings(frame, area.rings, (cell) => {
        if (!(band[cell]! > area.band)) flags[cell] = flags[cell]! | F_SHOAL;
      });
    }
  }
  // 3. Land and unsurveyed areas.
  const mark = (bit: number) => (cell: number) => {
    flags[cell] = flags[cell]! | bit;
  };
  for (const rings of model.landAreas) {
    fillRings(frame, rings, mark(F_LAND));
    traceRings(frame, rings, mark(F_LAND));
  }
  for (const rings of model.unsurveyedAreas) {
    fillRings(frame, rings, mark(F_UNSURVEYED));
    traceRings(frame, rings, mark(F_UNSURVEYED));
  }
  // 4. The land mask: inside its regions, what is not its water is land.
  const mask = model.landMask;
  if (mask) {
    for (const water of mask.waters) if (overlaps(water, bbox)) fillRings(frame, water.rings, mark(F_MASK_WATER));
    const regions = mask.regions.filter((r) => overlaps(r, bbox));
    if (regions.length > 0) {
      for (let cell = 0; cell < n; cell++) {
        if (flags[cell]! & F_MASK_WATER) continue;
        const c = cellCentre(frame, cell);
        if (!regions.some((r) => inBounds(r, c.lon, c.lat))) continue;
        if (mask.unknownTiles.some((t) => inBounds(t, c.lon, c.lat))) continue;
        flags[cell] = flags[cell]! | F_LAND;
      }
    }
  }
  // 5. Dangers.
  let unplaceable = 0;
  for (const hazard of model.hazards) if (!traceHazard(frame, hazard, mark(F_DANGER))) unplaceable++;

  // 6. Classes.
  const classes = new Uint8Array(n);
  for (let cell = 0; cell < n; cell++) {
    const f = flags[cell]!;
    classes[cell] =
      f & F_LAND
        ? LAND
        : f & F_DANGER
          ? HAZARD
          : f & F_SHOAL
            ? SHALLOW
            : f & F_UNSURVEYED
              ? UNKNOWN
              : required === null || Number.isNaN(depth[cell]!)
                ? UNKNOWN
                : depth[cell]! > required
                  ? PASSABLE
                  : SHALLOW;
  }

  // 7. Survey water where the chart is silent.
  const survey = model.survey;
  if (survey && required !== null && survey.tiles.length > 0) {
    let opened = 0,
      closed = 0;
    for (let cell = 0; cell < n; cell++) {
      if (classes[cell] !== UNKNOWN) continue;
      const c = cellCentre(frame, cell);
      const tile = survey.tiles.find(
        (t) => c.lon >= t.bbox[0] && c.lon < t.bbox[2] && c.lat >= t.bbox[1] && c.lat < t.bbox[3],
      );
      if (!tile) continue;
      const [minLon, minLat, maxLon, maxLat] = tile.bbox;
      const col = Math.min(tile.w - 1, Math.floor(((c.lon - minLon) / (maxLon - minLon)) * tile.w));
      const row = Math.min(tile.h - 1, Math.floor(((maxLat - c.lat) / (maxLat - minLat)) * tile.h));
      const value = tile.values[row * tile.w + col]!;
      if (value === tile.nodata) continue;
      if (value / 10 > required) {
        classes[cell] = SURVEY;
        opened++;
      } else {
        classes[cell] = SHALLOW;
        closed++;
      }
    }
    if (opened + closed > 0) {
      log.push(
        `survey bathymetry: ${opened} cell(s) opened as MARKED survey water (not charted) and ${closed} closed as shallower than this boat needs — consulted only where the chart is silent`,
      );
    }
  }

  // 8. Standoff: the most severe restrictive class within S cells, along rows then columns.
  const rawHalf = options.corridorHalfWidthM;
  const half = typeof rawHalf === 'number' && Number.isFinite(rawHalf) && rawHalf >= 0 ? rawHalf : 50;
  const spread = Math.min(4, Math.max(0, Math.round((half - cellM / 2) / cellM)));
  if (spread > 0) applyStandoff(classes, cols, rows, spread);
  const corridorAppliedM = spread * cellM + cellM / 2;

  // 9. Charted channels opened through the grid.
  const laneLog = required === null ? null : openChannels(model, frame, {classes, depth, flags}, cellM, required);

  const counts = {passable: 0, unknown: 0, shallow: 0, hazard: 0, land: 0, caution: 0, survey: 0} as Record<
    CellClass,
    number
  >;
  for (let cell = 0; cell < n; cell++) counts[CLASS_NAMES[classes[cell]!]!]++;

  let gridLine = `grid: ${cols} × ${rows} = ${n} cell(s) at ${cellM.toFixed(1)} m`;
  if (geometry.coarsened) {
    gridLine += ` — COARSENED from the requested ${requestedM} m to stay under the cell cap; any channel narrower than ${cellM.toFixed(
      0,
    )} m cannot be represented at this size`;
  }
  log.unshift(gridLine);
  log.push(
    `cells: ${counts.passable} charted deeper than needed, ${counts.shallow} charted shallower, ${
      counts.hazard
    } with a charted danger, ${counts.land} land, ${counts.unknown} with nothing charted`,
  );
  log.push(
    `standoff applied around restrictive cells: ${corridorAppliedM.toFixed(0)} m (${spread} cell(s) of spread plus half a cell of edge marking; requested ${half} m)`,
  );
  if (laneLog) log.push(laneLog);
  if (required === null) {
    log.push(
      'no usable draft, so no depth comparison was possible: every water cell is UNKNOWN and no cell is charted deeper than the boat needs',
    );
  }
  if (unplaceable > 0)
    log.push(`${unplaceable} charted danger(s) had no usable position and could not be placed on the grid`);
  if (!model.complete) {
    log.push(
      'INCOMPLETE: part of this box went unanswered, so cells shown as having nothing charted may be water nobody asked about',
    );
  }

  return {
    bbox,
    cols,
    rows,
    cellM,
    coarsenedFromM: geometry.coarsened ? requestedM : null,
    cellLatDeg,
    cellLonDeg,
    classes,
    chartedDepthM: depth,
    requiredDepthM: required,
    corridorAppliedM,
    counts,
    complete: model.complete,
    failures: model.failures,
    log,
  };
}

const overlaps = (a: Bounds, b: Box) =>
  a.minLon <= b.maxLon && a.maxLon >= b.minLon && a.minLat <= b.maxLat && a.maxLat >= b.minLat;

function applyStandoff(classes: Uint8Array, cols: number, rows: number, spread: number): void {
  const n = cols * rows;
  const own = new Uint8Array(n);
  for (let i = 0; i < n; i++) own[i] = RESTRICTIVE[classes[i]!]!;
  const byRow = new Uint8Array(n);
  for (let row = 0; row < rows; row++) {
    const base = row * cols;
    for (let col = 0; col < cols; col++) {
      let worst = 0;
      for (let c = Math.max(0, col - spread); c <= Math.min(cols - 1, col + spread); c++) {
        const v = own[base + c]!;
        if (v > worst) worst = v;
      }
      byRow[base + col] = worst;
    }
  }
  for (let row = 0; row < rows; row++) {
    for (let col = 0; col < cols; col++) {
      let worst = 0;
      for (let r = Math.max(0, row - spread); r <= Math.min(rows - 1, row + spread); r++) {
        const v = byRow[r * cols + col]!;
        if (v > worst) worst = v;
      }
      const cell = row * cols + col;
      if (worst > 0 && worst > CLASS_SEVERITY[classes[cell]!]!) classes[cell] = CLASS_OF_RESTRICTIVE[worst]!;
    }
  }
}
