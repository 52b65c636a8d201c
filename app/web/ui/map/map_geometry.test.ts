// The map's drawn shapes: a ring's closed outline, a track thinned with its ends kept, the lines of
// a route, a track and the rings as the style's data, and a fit's padding on a small canvas.

import {describe, expect, it} from 'vitest';

import {
  fitPaddingFor,
  lineData,
  type MapPoint,
  RING_SEGMENTS,
  ringData,
  ringOutline,
  TRACK_LIMIT,
  thinTrack,
  trackData,
} from './map_geometry';

const points = (n: number): MapPoint[] => Array.from({length: n}, (_, i) => ({lat: 50 + i / 1000, lon: -4}));

describe('the drawn shapes', () => {
  it('closes a ring of 72 segments at its radius', () => {
    const outline = ringOutline({lat: 0, lon: 10, radiusM: 1000});
    expect(outline).toHaveLength(RING_SEGMENTS + 1);
    const [first, last] = [outline[0], outline[RING_SEGMENTS]] as [[number, number], [number, number]];
    expect(last[0]).toBeCloseTo(first[0], 12);
    expect(last[1]).toBeCloseTo(first[1], 12);
    const [lon, lat] = outline[RING_SEGMENTS / 4] as [number, number];
    expect(lon).toBeCloseTo(10, 9);
    expect(lat * 111_319.49).toBeCloseTo(1000, 0);
  });

  it.each([
    [3, 3],
    [TRACK_LIMIT, TRACK_LIMIT],
    [TRACK_LIMIT * 3 + 7, TRACK_LIMIT],
  ])('thins a track of %i points to %i, its first and last kept', (length, kept) => {
    const track = points(length);
    const thin = thinTrack(track);
    expect(thin).toHaveLength(kept);
    expect([thin[0], thin.at(-1)]).toEqual([track[0], track.at(-1)]);
  });

  it.each([0, 1])('draws no line through %i points', (n) => {
    expect(lineData(points(n)).features).toEqual([]);
    expect(trackData(points(n), '#38bdf8').features).toEqual([]);
  });

  it('gives the route, the track and the rings as lines of [lon, lat] in their colours', () => {
    expect(lineData(points(2))).toEqual({
      type: 'FeatureCollection',
      features: [
        {
          type: 'Feature',
          properties: {},
          geometry: {
            type: 'LineString',
            coordinates: [
              [-4, 50],
              [-4, 50.001],
            ],
          },
        },
      ],
    });
    const track = trackData(points(TRACK_LIMIT + 50), '#38bdf8').features[0] as GeoJSON.Feature<GeoJSON.LineString>;
    expect(track.properties).toEqual({color: '#38bdf8'});
    expect(track.geometry.coordinates).toHaveLength(TRACK_LIMIT);
    const rings = ringData([
      {lat: 50, lon: -4, radiusM: 30, color: '#ef4444'},
      {lat: 50, lon: -4, radiusM: 20, color: '#f59e0b'},
    ]);
    expect(rings.features.map((f) => f.properties)).toEqual([{color: '#ef4444'}, {color: '#f59e0b'}]);
  });

  it('pads a fit for the controls, scaling an axis down when its sides would take over 60 %', () => {
    expect(fitPaddingFor(28, 800, 600)).toEqual({top: 38, right: 92, bottom: 72, left: 36});
    const small = fitPaddingFor(28, 100, 100);
    expect(small.top + small.bottom).toBeCloseTo(60);
    expect(small.left + small.right).toBeCloseTo(60);
    expect(small.top / small.bottom).toBeCloseTo(38 / 72);
  });
});
