// The map's drawn shapes as GeoJSON: a watch ring as a 72-segment circle, a track thinned to at most
// 400 points (the first and last kept), a route and the marks along it, and the padding of a fit
// that must leave room to see.

export interface MapPoint {
  lat: number;
  lon: number;
}

export interface MapRing extends MapPoint {
  radiusM: number;
  color: string;
}

/** A stretch marked along a route: a line, or a dot when it is one point. */
export interface MapMark {
  points: readonly MapPoint[];
  color: string;
  dashed?: boolean;
}

/** The marks as features: a line per mark of two points or more, a point for a one-point mark. */
export function markFeatures(marks: readonly MapMark[]): GeoJSON.FeatureCollection {
  return {
    type: 'FeatureCollection',
    features: marks
      .filter((mark) => mark.points.length > 0)
      .map((mark) => ({
        type: 'Feature',
        properties: {color: mark.color, dashed: mark.dashed === true},
        geometry:
          mark.points.length === 1
            ? {type: 'Point', coordinates: [mark.points[0]!.lon, mark.points[0]!.lat]}
            : {type: 'LineString', coordinates: mark.points.map(({lat, lon}) => [lon, lat])},
      })),
  };
}

const EARTH_RADIUS_M = 6378137;
export const RING_SEGMENTS = 72;
export const TRACK_LIMIT = 400;

/** The ring's outline, [lon, lat] pairs, closed. */
export function ringOutline({lat, lon, radiusM}: MapPoint & {radiusM: number}): [number, number][] {
  const dLat = (radiusM / EARTH_RADIUS_M) * (180 / Math.PI);
  const dLon = dLat / Math.cos((lat * Math.PI) / 180);
  const points: [number, number][] = [];
  for (let i = 0; i <= RING_SEGMENTS; i++) {
    const angle = (i / RING_SEGMENTS) * 2 * Math.PI;
    points.push([lon + dLon * Math.cos(angle), lat + dLat * Math.sin(angle)]);
  }
  return points;
}

export function thinTrack(track: readonly MapPoint[], limit = TRACK_LIMIT): MapPoint[] {
  if (track.length <= limit) return [...track];
  const picked: MapPoint[] = [];
  for (let i = 0; i < limit - 1; i++)
    picked.push(track[Math.round((i * (track.length - 1)) / (limit - 1))] as MapPoint);
  picked.push(track[track.length - 1] as MapPoint);
  return picked;
}

/** A line through the points (a route); nothing with fewer than two. */
export const lineData = (points: readonly MapPoint[]): GeoJSON.FeatureCollection => ({
  type: 'FeatureCollection',
  features:
    points.length < 2
      ? []
      : [
          {
            type: 'Feature',
            properties: {},
            geometry: {type: 'LineString', coordinates: points.map(({lat, lon}) => [lon, lat])},
          },
        ],
});

/** The track thinned, in its colour; nothing with fewer than two points. */
export const trackData = (track: readonly MapPoint[], color: string): GeoJSON.FeatureCollection => ({
  type: 'FeatureCollection',
  features:
    track.length < 2
      ? []
      : [
          {
            type: 'Feature',
            properties: {color},
            geometry: {type: 'LineString', coordinates: thinTrack(track).map(({lat, lon}) => [lon, lat])},
          },
        ],
});

/** Each ring's outline in its colour. */
export const ringData = (rings: readonly MapRing[]): GeoJSON.FeatureCollection => ({
  type: 'FeatureCollection',
  features: rings.map((ring) => ({
    type: 'Feature',
    properties: {color: ring.color},
    geometry: {type: 'LineString', coordinates: ringOutline(ring)},
  })),
});

export interface Padding {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/**
 * The fit's padding: the caller's plus room for the controls, each axis's two sides scaled down
 * together when they would take more than 60 % of the canvas.
 */
export function fitPaddingFor(base: number, widthPx: number, heightPx: number): Padding {
  const padding = {top: base + 10, right: base + 64, bottom: base + 44, left: base + 8};
  const scale = (a: number, b: number, size: number) => {
    const limit = size * 0.6;
    return a + b > limit && a + b > 0 ? limit / (a + b) : 1;
  };
  const vertical = scale(padding.top, padding.bottom, heightPx);
  const horizontal = scale(padding.left, padding.right, widthPx);
  return {
    top: padding.top * vertical,
    bottom: padding.bottom * vertical,
    left: padding.left * horizontal,
    right: padding.right * horizontal,
  };
}
