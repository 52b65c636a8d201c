// The charted channels opened through the grid: a lane charted deep enough for the boat (its
// smallest depth over 25 m samples, 80 % of them inside a depth area) opens the cells along it, and
// a segment within 50 m of a charted danger opens only as caution water.

import {inBounds} from '../charts/common';
import {depthFromAreas} from '../charts/depth_tiles';
import {METRES_PER_DEG_LAT, metresPerDegLon} from '../route/geo';
import {CAUTION, CELL_MARKS, HAZARD, PASSABLE} from './cells';
import {cellOf, type GridFrame} from './grid_frame';
import type {ModelHazard, WaterModel} from './water_model';

const LANE_SAMPLE_M = 25;
const LANE_DANGER_M = 50;

/** The grid's cells as the rasteriser holds them while it works. */
export interface GridLayers {
  classes: Uint8Array;
  depth: Float64Array;
  /** CELL_MARKS per cell. */
  flags: Uint8Array;
}

/** Opens every usable lane; answers the log line, or null when the model has no lanes. */
export function openChannels(
  model: Pick<WaterModel, 'corridors' | 'depthAreas' | 'hazards'>,
  frame: GridFrame,
  layers: GridLayers,
  cellM: number,
  required: number,
): string | null {
  if (model.corridors.length === 0) return null;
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
      openedCells += openSegment(frame, layers, a, b, cellM, caution, laneDepth);
    }
  }
  let line = `channel centerlines: ${usable} of ${model.corridors.length} lane(s) charted deep enough for this boat; ${
    openedCells
  } cell(s) opened along them`;
  if (cautionSegments > 0) {
    line += `; ${cautionSegments} segment(s) pass within 50 m of a charted danger and are opened only as MARKED caution water`;
  }
  return line;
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
  {classes, depth, flags}: GridLayers,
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
      flags[cell] = flags[cell]! | CELL_MARKS.openedOverDanger;
    } else if (c === CAUTION) {
      if (!caution && !(flags[cell]! & CELL_MARKS.openedOverDanger)) classes[cell] = PASSABLE;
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
