// Straightens the mesh's zig-zag into chords that are proven to stay in water: each chord is
// sampled against the water test, and either keeps close to the path among usable nodes or runs
// over charted depth the boat can use.

import {distance, type LatLon, METRES_PER_DEG_LAT} from '../route/geo';

export interface PullChordOptions {
  maxDevM: number;
  isWater: (p: LatLon) => boolean;
  waterSampleM?: number;
  chartDepthAt?: ((lat: number, lon: number) => number | null) | null;
  requiredDepthM?: number | null;
}

const M_PER_DEG = 111194;

class NodeHash {
  private readonly cells = new Map<string, LatLon[]>();
  private readonly latStep: number;
  private readonly lonStep: number;

  constructor(
    nodes: readonly LatLon[],
    private readonly radiusM: number,
    refLat: number,
  ) {
    this.latStep = radiusM / METRES_PER_DEG_LAT;
    this.lonStep = this.latStep / Math.max(0.2, Math.cos((refLat * Math.PI) / 180));
    for (const p of nodes) {
      const key = this.key(Math.floor(p.lat / this.latStep), Math.floor(p.lon / this.lonStep));
      const list = this.cells.get(key);
      if (list) list.push(p);
      else this.cells.set(key, [p]);
    }
  }

  private key(r: number, c: number): string {
    return `${r},${c}`;
  }

  near(p: LatLon): boolean {
    const r = Math.floor(p.lat / this.latStep),
      c = Math.floor(p.lon / this.lonStep);
    for (let dr = -1; dr <= 1; dr++) {
      for (let dc = -1; dc <= 1; dc++) {
        for (const q of this.cells.get(this.key(r + dr, c + dc)) ?? []) if (distance(p, q) <= this.radiusM) return true;
      }
    }
    return false;
  }
}

function deviationM(p: LatLon, a: LatLon, b: LatLon): number {
  const kx = M_PER_DEG * Math.cos((a.lat * Math.PI) / 180);
  const bx = (b.lon - a.lon) * kx,
    by = (b.lat - a.lat) * M_PER_DEG;
  const px = (p.lon - a.lon) * kx,
    py = (p.lat - a.lat) * M_PER_DEG;
  const l2 = bx * bx + by * by;
  const t = l2 === 0 ? 0 : Math.max(0, Math.min(1, (px * bx + py * by) / l2));
  return Math.hypot(px - t * bx, py - t * by);
}

/** The indices of the points kept. */
export function pullChords(
  points: readonly LatLon[],
  usableNodes: readonly LatLon[],
  radiusM: number,
  options: PullChordOptions,
): number[] {
  if (points.length <= 2) return points.map((_, i) => i);
  const hash = new NodeHash(usableNodes, radiusM, points[0]!.lat);
  const sampleM = Math.max(1, Math.min(radiusM / 2, options.waterSampleM ?? 8));
  const required = options.requiredDepthM ?? null;
  const depthAt = options.chartDepthAt ?? null;

  const holds = (i: number, j: number): boolean => {
    const a = points[i]!,
      b = points[j]!;
    const steps = Math.max(1, Math.ceil(distance(a, b) / sampleM));
    const sample = (k: number) => ({
      lat: a.lat + ((b.lat - a.lat) * k) / steps,
      lon: a.lon + ((b.lon - a.lon) * k) / steps,
    });
    let close = true;
    for (let k = i + 1; k < j && close; k++) if (deviationM(points[k]!, a, b) > options.maxDevM) close = false;
    if (close) for (let k = 1; k < steps && close; k++) if (!hash.near(sample(k))) close = false;
    if (!close) {
      if (depthAt === null || required === null) return false;
      for (let k = 0; k <= steps; k++) {
        const p = sample(k);
        const d = depthAt(p.lat, p.lon);
        if (d === null || !(d > required)) return false;
      }
    }
    for (let k = 0; k <= steps; k++) if (!options.isWater(sample(k))) return false;
    return true;
  };

  const kept = [0];
  let at = 0;
  while (at < points.length - 1) {
    let next = at + 1;
    for (let j = points.length - 1; j > at + 1; j--) {
      if (holds(at, j)) {
        next = j;
        break;
      }
    }
    kept.push(next);
    at = next;
  }
  return kept;
}
