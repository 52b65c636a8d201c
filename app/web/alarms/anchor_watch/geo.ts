// Distances and bearings on the earth, as the watches and the trip track judge them: great
// circles on a sphere of radius 6,371,000 m.

const EARTH_RADIUS_M = 6371000;
const rad = (degrees: number) => (degrees * Math.PI) / 180;

export interface LatLon {
  lat: number;
  lon: number;
}

/** Metres between two points (haversine). */
export function distanceM(a: LatLon, b: LatLon): number {
  const dLat = rad(b.lat - a.lat);
  const dLon = rad(b.lon - a.lon);
  const h = Math.sin(dLat / 2) ** 2 + Math.cos(rad(a.lat)) * Math.cos(rad(b.lat)) * Math.sin(dLon / 2) ** 2;
  return 2 * EARTH_RADIUS_M * Math.asin(Math.min(1, Math.sqrt(h)));
}

/** The initial great-circle bearing from `a` to `b`, in degrees 0 ≤ b < 360. */
export function bearingDeg(a: LatLon, b: LatLon): number {
  const dLon = rad(b.lon - a.lon);
  const y = Math.sin(dLon) * Math.cos(rad(b.lat));
  const x = Math.cos(rad(a.lat)) * Math.sin(rad(b.lat)) - Math.sin(rad(a.lat)) * Math.cos(rad(b.lat)) * Math.cos(dLon);
  const degrees = (Math.atan2(y, x) * 180) / Math.PI;
  return (degrees + 360) % 360;
}

/** A point a ring's bounding box is drawn around: degrees of latitude and longitude per radius. */
export function ringBounds(center: LatLon, radiusM: number): [[number, number], [number, number]] {
  const dLat = radiusM / 111320;
  const dLon = dLat / Math.max(0.01, Math.cos(rad(center.lat)));
  return [
    [center.lon - dLon, center.lat - dLat],
    [center.lon + dLon, center.lat + dLat],
  ];
}

/** The ring's box grown to take in the vessel once it has drifted outside, so it stays on the map. */
export function ringBoundsWith(
  center: LatLon,
  radiusM: number,
  vessel: LatLon | null,
): [[number, number], [number, number]] {
  const [[west, south], [east, north]] = ringBounds(center, radiusM);
  if (!vessel)
    return [
      [west, south],
      [east, north],
    ];
  return [
    [Math.min(west, vessel.lon), Math.min(south, vessel.lat)],
    [Math.max(east, vessel.lon), Math.max(north, vessel.lat)],
  ];
}
