// The water model rasterised into a grid of classed cells: charted depths by band, shoal
// outlines, land, unsurveyed water, the land mask, dangers, survey water, a standoff around what
// must not be crossed, and charted channels opened through it.

import {type Bounds, inBounds, type Ring} from '../charts/common';
import {depthFromAreas} from '../charts/depth_tiles';
import {type Box, type LatLon, METRES_PER_DEG_LAT, metresPerDegLon} from '../route/geo';
import {
  CAUTION,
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
import type {LegFailure} from './leg_result';
import type {ModelHazard, WaterModel} from './water_model';

export interface RoutingGrid {
  bbox: Box;
  cols: number;
  rows: number;
  cellM: number;
  coarsenedFromM: number | null;
  cellLatDeg: number;
  cellLonDeg: number;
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
export function cellOf(
  grid: Pick<RoutingGrid, 'bbox' | 'cols' | 'rows' | 'cellLatDeg' | 'cellLonDeg'>,
  p: LatLon,
): number {
  if (!Number.isFinite(p.lat) || !Number.isFinite(p.lon)) return -1;
  const col = Math.min(grid.cols - 1, Math.max(0, Math.floor((p.lon - grid.bbox.minLon) / grid.cellLonDeg)));
  const row = Math.min(grid.rows - 1, Math.max(0, Math.floor((p.lat - grid.bbox.minLat) / grid.cellLatDeg)));
  return row * grid.cols + col;
}

export function cellCentre(
  grid: Pick<RoutingGrid, 'bbox' | 'cols' | 'cellLatDeg' | 'cellLonDeg'>,
  cell: number,
): LatLon {
  const col = cell % grid.cols,
    row = (cell - col) / grid.cols;
  return {lat: grid.bbox.minLat + (row + 0.5) * grid.cellLatDeg, lon: grid.bbox.minLon + (col + 0.5) * grid.cellLonDeg};
}

/** The class of the cell under a position; outside the grid nothing is known. */
export function classAt(grid: RoutingGrid, p: LatLon): number {
  if (!inBounds(grid.bbox, p.lon, p.lat)) return UNKNOWN;
  const cell = cellOf(grid, p);
  return cell < 0 ? UNKNOWN : grid.classes[cell]!;
}

type GridFrame = Pick<RoutingGrid, 'bbox' | 'cols' | 'rows' | 'cellLatDeg' | 'cellLonDeg'>;

/** Calls `visit` with the cells a straight line passes through, in order, each once. */
function walkLine(grid: GridFrame, a: LatLon, b: LatLon, skipOutside: boolean, visit: (cell: number) => void): void {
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

const F_LAND = 1,
  F_DANGER = 2,
  F_SHOAL = 4,
  F_UNSURVEYED = 8,
  F_MASK_WATER = 16,
  F_OPENED_OVER_DANGER = 32;

const RESTRICTIVE: readonly number[] = [0, 0, 2, 3, 4, 0, 0];
const CLASS_OF_RESTRICTIVE = [PASSABLE, PASSABLE, SHALLOW, HAZARD, LAND];

const LANE_SAMPLE_M = 25;
const LANE_DANGER_M = 50;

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
  let laneLog: string | null = null;
  if (required !== null && model.corridors.length > 0) {
    let usable = 0,
      openedCells = 0,
      cautionSegments = 0;
    for (const lane of model.corridors) {
      const laneDepth = laneChartedDepth(model, lane.points);
      if (laneDepth === null || !(laneDepth > required)) continue;
      usable++;
      for (let i = 1; i < lane.points.length; i++) {
        const a = lane.points[i - 1]!,
          b = lane.points[i]!;
        const caution = model.hazards.some((h) => hazardNearSegment(h, a, b, LANE_DANGER_M));
        if (caution) cautionSegments++;
        openedCells += openSegment(frame, classes, depth, flags, a, b, cellM, caution, laneDepth);
      }
    }
    laneLog = `channel centerlines: ${usable} of ${model.corridors.length} lane(s) charted deep enough for this boat; ${
      openedCells
    } cell(s) opened along them`;
    if (cautionSegments > 0) {
      laneLog += `; ${cautionSegments} segment(s) pass within 50 m of a charted danger and are opened only as MARKED caution water`;
    }
  }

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

/** The smallest charted depth along a lane, when at least 80 % of its 25 m samples lie in a depth area. */
export function laneChartedDepth(
  model: Pick<WaterModel, 'depthAreas'>,
  points: readonly [number, number][],
): number | null {
  let samples = 0,
    inArea = 0;
  let smallest: number | null = null;
  const read = (lon: number, lat: number) => {
    samples++;
    const d = depthFromAreas(model.depthAreas, lat, lon);
    if (d === null) return;
    inArea++;
    smallest = smallest === null ? d : Math.min(smallest, d);
  };
  read(points[0]![0], points[0]![1]);
  for (let i = 1; i < points.length; i++) {
    const [x0, y0] = points[i - 1]!,
      [x1, y1] = points[i]!;
    const lengthM = Math.hypot((x1 - x0) * metresPerDegLon(y0), (y1 - y0) * METRES_PER_DEG_LAT);
    const steps = Math.max(1, Math.ceil(lengthM / LANE_SAMPLE_M));
    for (let k = 1; k <= steps; k++) read(x0 + ((x1 - x0) * k) / steps, y0 + ((y1 - y0) * k) / steps);
  }
  if (inArea === 0 || inArea < 0.8 * samples) return null;
  return smallest;
}

function segmentToSegmentM(a: [number, number], b: [number, number], c: [number, number], d: [number, number]): number {
  const ky = METRES_PER_DEG_LAT,
    kx = metresPerDegLon(a[1]);
  const local = (p: [number, number]) => [(p[0] - a[0]) * kx, (p[1] - a[1]) * ky] as const;
  const [ax, ay] = local(a),
    [bx, by] = local(b),
    [cx, cy] = local(c),
    [dx, dy] = local(d);
  const cross = (ox: number, oy: number, px: number, py: number, qx: number, qy: number) =>
    (px - ox) * (qy - oy) - (py - oy) * (qx - ox);
  const d1 = cross(cx, cy, dx, dy, ax, ay),
    d2 = cross(cx, cy, dx, dy, bx, by);
  const d3 = cross(ax, ay, bx, by, cx, cy),
    d4 = cross(ax, ay, bx, by, dx, dy);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0;
  const toSeg = (px: number, py: number, sx: number, sy: number, tx: number, ty: number) => {
    const vx = tx - sx,
      vy = ty - sy,
      l2 = vx * vx + vy * vy;
    const t = l2 === 0 ? 0 : Math.max(0, Math.min(1, ((px - sx) * vx + (py - sy) * vy) / l2));
    return Math.hypot(px - sx - t * vx, py - sy - t * vy);
  };
  return Math.min(
    toSeg(ax, ay, cx, cy, dx, dy),
    toSeg(bx, by, cx, cy, dx, dy),
    toSeg(cx, cy, ax, ay, bx, by),
    toSeg(dx, dy, ax, ay, bx, by),
  );
}

function hazardNearSegment(h: ModelHazard, a: [number, number], b: [number, number], withinM: number): boolean {
  const marginLat = 100 / METRES_PER_DEG_LAT,
    marginLon = 100 / metresPerDegLon(a[1]);
  const minLon = Math.min(a[0], b[0]) - marginLon,
    maxLon = Math.max(a[0], b[0]) + marginLon;
  const minLat = Math.min(a[1], b[1]) - marginLat,
    maxLat = Math.max(a[1], b[1]) + marginLat;
  if (!h.vertices.some(([lon, lat]) => lon >= minLon && lon <= maxLon && lat >= minLat && lat <= maxLat)) {
    // The danger's own outline may still pass through the box.
    const hx0 = Math.min(...h.vertices.map((v) => v[0])),
      hx1 = Math.max(...h.vertices.map((v) => v[0]));
    const hy0 = Math.min(...h.vertices.map((v) => v[1])),
      hy1 = Math.max(...h.vertices.map((v) => v[1]));
    if (hx0 > maxLon || hx1 < minLon || hy0 > maxLat || hy1 < minLat) return false;
  }
  if (h.vertices.length === 1) return segmentToSegmentM(h.vertices[0]!, h.vertices[0]!, a, b) <= withinM;
  for (let i = 1; i < h.vertices.length; i++) {
    if (segmentToSegmentM(h.vertices[i - 1]!, h.vertices[i]!, a, b) <= withinM) return true;
  }
  return false;
}

/** Opens the cells along one lane segment; answers how many were opened. */
function openSegment(
  frame: GridFrame,
  classes: Uint8Array,
  depth: Float64Array,
  flags: Uint8Array,
  a: [number, number],
  b: [number, number],
  cellM: number,
  caution: boolean,
  laneDepth: number,
): number {
  const lengthM = Math.hypot((b[0] - a[0]) * metresPerDegLon(a[1]), (b[1] - a[1]) * METRES_PER_DEG_LAT);
  const steps = Math.max(1, Math.ceil(lengthM / (cellM / 2)));
  let opened = 0;
  const open = (cell: number) => {
    const c = classes[cell]!;
    if (c === PASSABLE) return;
    if (c === HAZARD) {
      classes[cell] = CAUTION;
      flags[cell] = flags[cell]! | F_OPENED_OVER_DANGER;
    } else if (c === CAUTION) {
      if (!caution && !(flags[cell]! & F_OPENED_OVER_DANGER)) classes[cell] = PASSABLE;
    } else {
      classes[cell] = caution ? CAUTION : PASSABLE;
    }
    if (!(depth[cell]! >= laneDepth)) depth[cell] = laneDepth;
    opened++;
  };
  let last = -1;
  for (let k = 0; k <= steps; k++) {
    const p = {lon: a[0] + ((b[0] - a[0]) * k) / steps, lat: a[1] + ((b[1] - a[1]) * k) / steps};
    if (!inBounds(frame.bbox, p.lon, p.lat)) {
      last = -1;
      continue;
    }
    const cell = cellOf(frame, p);
    if (cell === last) continue;
    if (last >= 0) {
      const lc = last % frame.cols,
        lr = (last - lc) / frame.cols;
      const cc = cell % frame.cols,
        cr = (cell - cc) / frame.cols;
      if (lc !== cc && lr !== cr) {
        // A diagonal step: open the lower-classed of the two side cells too, so the channel stays connected.
        const side1 = lr * frame.cols + cc,
          side2 = cr * frame.cols + lc;
        open(classes[side1]! <= classes[side2]! ? side1 : side2);
      }
    }
    open(cell);
    last = cell;
  }
  return opened;
}
