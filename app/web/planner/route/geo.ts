// Great-circle figures on a sphere of the earth's mean radius, and the flat local metres the
// routers use over short distances.

export interface LatLon {
  lat: number;
  lon: number;
}

export const EARTH_RADIUS_M = 6371000;
/** Metres per degree of latitude on that sphere (π × R / 180). */
export const METRES_PER_DEG_LAT = 111194.93;

const toRad = (deg: number) => (deg * Math.PI) / 180;
const toDeg = (rad: number) => (rad * 180) / Math.PI;

/** Haversine distance in metres. */
export function distance(a: LatLon, b: LatLon): number {
  const phi1 = toRad(a.lat);
  const phi2 = toRad(b.lat);
  const dPhi = phi2 - phi1;
  const dLambda = toRad(b.lon - a.lon);
  const h = Math.sin(dPhi / 2) ** 2 + Math.cos(phi1) * Math.cos(phi2) * Math.sin(dLambda / 2) ** 2;
  return 2 * EARTH_RADIUS_M * Math.asin(Math.min(1, Math.sqrt(h)));
}

/** Initial true bearing in degrees, 0 ≤ b < 360. */
export function initialBearing(a: LatLon, b: LatLon): number {
  const phi1 = toRad(a.lat);
  const phi2 = toRad(b.lat);
  const dLambda = toRad(b.lon - a.lon);
  const y = Math.sin(dLambda) * Math.cos(phi2);
  const x = Math.cos(phi1) * Math.sin(phi2) - Math.sin(phi1) * Math.cos(phi2) * Math.cos(dLambda);
  const deg = toDeg(Math.atan2(y, x));
  const normal = ((deg % 360) + 360) % 360;
  return normal >= 360 ? 0 : normal;
}

/** The point at fraction t of the great circle from a to b (spherical linear interpolation). */
export function interpolate(a: LatLon, b: LatLon, t: number): LatLon {
  const phi1 = toRad(a.lat);
  const lambda1 = toRad(a.lon);
  const phi2 = toRad(b.lat);
  const lambda2 = toRad(b.lon);
  const v1 = [Math.cos(phi1) * Math.cos(lambda1), Math.cos(phi1) * Math.sin(lambda1), Math.sin(phi1)] as const;
  const v2 = [Math.cos(phi2) * Math.cos(lambda2), Math.cos(phi2) * Math.sin(lambda2), Math.sin(phi2)] as const;
  const dot = Math.max(-1, Math.min(1, v1[0] * v2[0] + v1[1] * v2[1] + v1[2] * v2[2]));
  const omega = Math.acos(dot);
  if (!Number.isFinite(omega) || omega < 1e-12) return {lat: a.lat, lon: a.lon};
  const sinOmega = Math.sin(omega);
  const k1 = Math.sin((1 - t) * omega) / sinOmega;
  const k2 = Math.sin(t * omega) / sinOmega;
  const x = k1 * v1[0] + k2 * v2[0];
  const y = k1 * v1[1] + k2 * v2[1];
  const z = k1 * v1[2] + k2 * v2[2];
  return {lat: toDeg(Math.atan2(z, Math.hypot(x, y))), lon: toDeg(Math.atan2(y, x))};
}

/** Metres per degree of longitude at a latitude, never below 5 % of a degree of latitude. */
export function metresPerDegLon(lat: number): number {
  return METRES_PER_DEG_LAT * Math.max(0.05, Math.abs(Math.cos(toRad(lat))));
}

export function isValidPosition(lat: unknown, lon: unknown): boolean {
  return (
    typeof lat === 'number' &&
    typeof lon === 'number' &&
    Number.isFinite(lat) &&
    Number.isFinite(lon) &&
    Math.abs(lat) <= 90 &&
    Math.abs(lon) <= 180
  );
}

export function isFinitePosition(p: {lat: unknown; lon: unknown} | null | undefined): p is LatLon {
  return (
    p !== null &&
    p !== undefined &&
    typeof p.lat === 'number' &&
    typeof p.lon === 'number' &&
    Number.isFinite(p.lat) &&
    Number.isFinite(p.lon)
  );
}

/** A box of positions in degrees. */
export interface Box {
  minLat: number;
  minLon: number;
  maxLat: number;
  maxLon: number;
}

export function boxOf(points: readonly LatLon[], marginM = 0): Box | null {
  const finite = points.filter(isFinitePosition);
  if (finite.length === 0) return null;
  let minLat = Infinity,
    minLon = Infinity,
    maxLat = -Infinity,
    maxLon = -Infinity;
  for (const p of finite) {
    minLat = Math.min(minLat, p.lat);
    maxLat = Math.max(maxLat, p.lat);
    minLon = Math.min(minLon, p.lon);
    maxLon = Math.max(maxLon, p.lon);
  }
  return widenBox({minLat, minLon, maxLat, maxLon}, marginM);
}

/** The box widened by metres on every side, latitude clamped to ±90°. */
export function widenBox(box: Box, marginM: number): Box {
  const dLat = marginM / METRES_PER_DEG_LAT;
  const dLon = marginM / metresPerDegLon((box.minLat + box.maxLat) / 2);
  return {
    minLat: Math.max(-90, box.minLat - dLat),
    maxLat: Math.min(90, box.maxLat + dLat),
    minLon: box.minLon - dLon,
    maxLon: box.maxLon + dLon,
  };
}

export function unionBox(a: Box | null, b: Box | null): Box | null {
  if (!a) return b;
  if (!b) return a;
  return {
    minLat: Math.min(a.minLat, b.minLat),
    minLon: Math.min(a.minLon, b.minLon),
    maxLat: Math.max(a.maxLat, b.maxLat),
    maxLon: Math.max(a.maxLon, b.maxLon),
  };
}

/** How far a point lies from the line through a and b, in metres, on a flat frame at a. */
export function lineDeviationM(p: LatLon, a: LatLon, b: LatLon): number {
  const kx = metresPerDegLon(a.lat);
  const bx = (b.lon - a.lon) * kx,
    by = (b.lat - a.lat) * METRES_PER_DEG_LAT;
  const px = (p.lon - a.lon) * kx,
    py = (p.lat - a.lat) * METRES_PER_DEG_LAT;
  const length = Math.hypot(bx, by);
  return length === 0 ? Math.hypot(px, py) : Math.abs(px * by - py * bx) / length;
}

/**
 * The indices of a polyline's points that Douglas–Peucker keeps at a tolerance, the two ends always.
 * `mustSplit(i, j)` may split a chord that keeps within the tolerance at its middle all the same.
 */
export function douglasPeucker(
  points: readonly LatLon[],
  toleranceM: number,
  mustSplit: (i: number, j: number) => boolean = () => false,
): number[] {
  const keep = new Uint8Array(points.length);
  keep[0] = 1;
  keep[points.length - 1] = 1;
  const stack: [number, number][] = [[0, points.length - 1]];
  while (stack.length > 0) {
    const [i, j] = stack.pop()!;
    if (j - i < 2) continue;
    let worst = -1,
      worstAt = i + 1;
    for (let k = i + 1; k < j; k++) {
      const d = lineDeviationM(points[k]!, points[i]!, points[j]!);
      if (d > worst) {
        worst = d;
        worstAt = k;
      }
    }
    let split: number | null = null;
    if (worst > toleranceM) split = worstAt;
    else if (mustSplit(i, j)) split = (i + j) >> 1;
    if (split === null) continue;
    keep[split] = 1;
    stack.push([i, split], [split, j]);
  }
  const kept: number[] = [];
  keep.forEach((k, i) => {
    if (k) kept.push(i);
  });
  return kept;
}
