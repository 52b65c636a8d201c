// A stand-in for NOAA ENC Direct's layer queries over small GeoJSON fixtures: point, polyline
// (with a corridor distance) and envelope queries, ArcGIS JSON answers, the transfer limit, and
// error answers on demand.

import {type FakeAnswer, type FakeRequest, json, LoopbackServer} from './loopback_server';

type Position = [number, number];

export type FixtureGeometry =
  | {type: 'Point'; coordinates: Position}
  | {type: 'LineString'; coordinates: Position[]}
  | {type: 'Polygon'; coordinates: Position[][]};

export interface FixtureFeature {
  type?: 'Feature';
  geometry: FixtureGeometry | null;
  properties: Record<string, unknown>;
}

export interface EncRequestRecord {
  service: string;
  layerId: number;
  method: string;
  fields: Record<string, string>;
  /** Points of a polyline query, boxes of an envelope query. */
  pointCount: number;
}

/** An answer forced on a layer's next requests. */
export type EncFault = {status: number; body?: string} | {hang: true} | {truncate: true};

const M_PER_DEG = 111320;

function segmentDistance(p: Position, a: Position, b: Position): number {
  const kx = M_PER_DEG * Math.cos((a[1] * Math.PI) / 180);
  const bx = (b[0] - a[0]) * kx,
    by = (b[1] - a[1]) * M_PER_DEG;
  const px = (p[0] - a[0]) * kx,
    py = (p[1] - a[1]) * M_PER_DEG;
  const l2 = bx * bx + by * by;
  const t = l2 === 0 ? 0 : Math.max(0, Math.min(1, (px * bx + py * by) / l2));
  return Math.hypot(px - t * bx, py - t * by);
}

function lineDistance(p: Position, line: Position[]): number {
  if (line.length === 1) return segmentDistance(p, line[0]!, line[0]!);
  let best = Infinity;
  for (let i = 1; i < line.length; i++) best = Math.min(best, segmentDistance(p, line[i - 1]!, line[i]!));
  return best;
}

function inRings(rings: Position[][], p: Position): boolean {
  let inside = false;
  for (const ring of rings) {
    for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
      const [xi, yi] = ring[i]!,
        [xj, yj] = ring[j]!;
      if (yi > p[1] !== yj > p[1] && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) inside = !inside;
    }
  }
  return inside;
}

function vertices(g: FixtureGeometry): Position[] {
  if (g.type === 'Point') return [g.coordinates];
  if (g.type === 'LineString') return g.coordinates;
  return g.coordinates.flat();
}

function edges(g: FixtureGeometry): Position[][] {
  if (g.type === 'Point') return [[g.coordinates]];
  if (g.type === 'LineString') return [g.coordinates];
  return g.coordinates;
}

/** Whether a feature lies within `distance` metres of a polyline (0: touches or contains it). */
function nearLine(g: FixtureGeometry, line: Position[], distanceM: number): boolean {
  if (g.type === 'Polygon' && line.some((p) => inRings(g.coordinates, p))) return true;
  const tolerance = Math.max(distanceM, 0.5);
  if (vertices(g).some((v) => lineDistance(v, line) <= tolerance)) return true;
  // Line vertices close to the feature's outline, and sampled crossings of the outline.
  for (const part of edges(g)) {
    if (line.some((p) => lineDistance(p, part) <= tolerance)) return true;
    for (let i = 1; i < line.length; i++) {
      const a = line[i - 1]!,
        b = line[i]!;
      for (let k = 1; k < 20; k++) {
        const s: Position = [a[0] + ((b[0] - a[0]) * k) / 20, a[1] + ((b[1] - a[1]) * k) / 20];
        if (g.type === 'Polygon' ? inRings(g.coordinates, s) : lineDistance(s, part) <= tolerance) return true;
      }
    }
  }
  return false;
}

function inEnvelope(g: FixtureGeometry, e: {xmin: number; ymin: number; xmax: number; ymax: number}): boolean {
  const vs = vertices(g);
  const minX = Math.min(...vs.map((v) => v[0])),
    maxX = Math.max(...vs.map((v) => v[0]));
  const minY = Math.min(...vs.map((v) => v[1])),
    maxY = Math.max(...vs.map((v) => v[1]));
  return minX <= e.xmax && maxX >= e.xmin && minY <= e.ymax && maxY >= e.ymin;
}

function esriGeometry(g: FixtureGeometry): Record<string, unknown> {
  if (g.type === 'Point') return {x: g.coordinates[0], y: g.coordinates[1]};
  if (g.type === 'LineString') return {paths: [g.coordinates]};
  return {rings: g.coordinates};
}

export class FakeEncDirect {
  readonly requests: EncRequestRecord[] = [];
  /** An answer with more features than this says `exceededTransferLimit` and carries only this many. */
  transferLimit = Infinity;
  /** Truncates any polyline query of more points than this, whatever it finds. */
  maxPointsPerAnswer = Infinity;
  private readonly faults = new Map<number, EncFault[]>();

  private constructor(
    private readonly server: LoopbackServer,
    private readonly layers: Map<number, FixtureFeature[]>,
  ) {}

  static async start(layers: Record<number, FixtureFeature[]> = {}): Promise<FakeEncDirect> {
    let fake: FakeEncDirect | undefined;
    const server = await LoopbackServer.start((request) => fake!.answer(request));
    fake = new FakeEncDirect(server, new Map(Object.entries(layers).map(([k, v]) => [Number(k), v])));
    return fake;
  }

  get origin(): string {
    return this.server.origin;
  }

  setLayer(layerId: number, features: FixtureFeature[]): void {
    this.layers.set(layerId, features);
  }

  /** The layer's next requests get these answers, one each, before answering normally again. */
  fault(layerId: number, ...faults: EncFault[]): void {
    this.faults.set(layerId, [...(this.faults.get(layerId) ?? []), ...faults]);
  }

  /** Every request of a layer fails with this status until cleared. */
  failLayer(layerId: number, status = 500, count = 10000): void {
    this.fault(layerId, ...Array.from({length: count}, () => ({status})));
  }

  clearFaults(): void {
    this.faults.clear();
  }

  requestsTo(layerId: number): EncRequestRecord[] {
    return this.requests.filter((r) => r.layerId === layerId);
  }

  close(): Promise<void> {
    return this.server.close();
  }

  private answer(request: FakeRequest): FakeAnswer {
    const match = /^\/arcgis\/rest\/services\/encdirect\/enc_(harbour|coastal)\/MapServer\/(\d+)\/query$/.exec(
      request.path,
    );
    if (!match) return json({error: {code: 404, message: 'not a layer query'}}, 404);
    const layerId = Number(match[2]);
    const fields = Object.fromEntries(request.fields.entries());
    const geometry = JSON.parse(fields.geometry?.startsWith('{') ? fields.geometry : 'null') as {
      paths?: Position[][];
      xmin?: number;
      ymin?: number;
      xmax?: number;
      ymax?: number;
    } | null;
    const line =
      geometry?.paths?.[0] ??
      (fields.geometryType === 'esriGeometryPoint' ? [fields.geometry!.split(',').map(Number) as Position] : []);
    this.requests.push({
      service: match[1]!,
      layerId,
      method: request.method,
      fields,
      pointCount: fields.geometryType === 'esriGeometryEnvelope' ? 1 : line.length,
    });
    const queue = this.faults.get(layerId);
    const fault = queue?.shift();
    if (fault && 'hang' in fault) return {status: 200, body: '', delayMs: Infinity};
    if (fault && 'status' in fault) return {status: fault.status, body: fault.body ?? JSON.stringify({})};
    const distanceM = Number(fields.distance ?? 0);
    const found = (this.layers.get(layerId) ?? []).filter((f) => {
      if (f.geometry === null) return true; // a feature the service cannot place matches every query
      if (fields.geometryType === 'esriGeometryEnvelope') return inEnvelope(f.geometry, geometry as never);
      return nearLine(f.geometry, line, distanceM);
    });
    const outFields = (fields.outFields ?? '*').split(',');
    const truncated =
      (fault !== undefined && 'truncate' in fault) ||
      found.length > this.transferLimit ||
      line.length > this.maxPointsPerAnswer;
    const sent = found.slice(0, Math.min(this.transferLimit, found.length));
    return json({
      features: sent.map((f) => ({
        attributes: Object.fromEntries(
          Object.entries(f.properties).filter(([k]) => outFields.includes('*') || outFields.includes(k)),
        ),
        ...(fields.returnGeometry === 'true' && f.geometry ? {geometry: esriGeometry(f.geometry)} : {}),
      })),
      ...(truncated ? {exceededTransferLimit: true} : {}),
    });
  }
}

/** A square polygon feature of `sizeDeg` centred on a position. */
export function squareFeature(
  lat: number,
  lon: number,
  sizeDeg: number,
  properties: Record<string, unknown>,
): FixtureFeature {
  const h = sizeDeg / 2;
  return {
    type: 'Feature',
    properties,
    geometry: {
      type: 'Polygon',
      coordinates: [
        [
          [lon - h, lat - h],
          [lon + h, lat - h],
          [lon + h, lat + h],
          [lon - h, lat + h],
          [lon - h, lat - h],
        ],
      ],
    },
  };
}

export function boxFeature(
  minLat: number,
  minLon: number,
  maxLat: number,
  maxLon: number,
  properties: Record<string, unknown>,
): FixtureFeature {
  return {
    type: 'Feature',
    properties,
    geometry: {
      type: 'Polygon',
      coordinates: [
        [
          [minLon, minLat],
          [maxLon, minLat],
          [maxLon, maxLat],
          [minLon, maxLat],
          [minLon, minLat],
        ],
      ],
    },
  };
}

export function pointFeature(lat: number, lon: number, properties: Record<string, unknown>): FixtureFeature {
  return {type: 'Feature', properties, geometry: {type: 'Point', coordinates: [lon, lat]}};
}
