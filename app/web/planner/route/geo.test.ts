// The flat-frame figures the routers simplify with: a point's distance from a line, and the points
// Douglas–Peucker keeps.

import {describe, expect, it} from 'vitest';

import {douglasPeucker, type LatLon, lineDeviationM, METRES_PER_DEG_LAT} from './geo';

// Points on a flat frame at 40° N given in metres east and north of (40, -70).
const kx = METRES_PER_DEG_LAT * Math.cos((40 * Math.PI) / 180);
const at = (east: number, north: number): LatLon => ({lat: 40 + north / METRES_PER_DEG_LAT, lon: -70 + east / kx});

describe("a point's distance from a line", () => {
  it.each([
    ['beside the line', at(50, 30), at(0, 0), at(100, 0), 30],
    ['beyond its end, still from the line', at(300, -20), at(0, 0), at(100, 0), 20],
    ['from a line of no length, the distance to its point', at(30, 40), at(0, 0), at(0, 0), 50],
  ])('%s', (_, p, a, b, metres) => {
    expect(lineDeviationM(p, a, b)).toBeCloseTo(metres, 6);
  });
});

describe('Douglas–Peucker', () => {
  const nearlyStraight = [at(0, 0), at(100, 5), at(200, -5), at(300, 3), at(400, 0)];
  // The fourth point strays 40 m; then the third lies 31.4 m off the chord to it.
  const zigzag = [at(0, 0), at(100, 5), at(200, -5), at(300, 40), at(400, 0)];
  it.each<[string, LatLon[], number, ((i: number, j: number) => boolean) | undefined, number[]]>([
    ['keeps only the ends of a line within tolerance', nearlyStraight, 10, undefined, [0, 4]],
    ['keeps the point that strays beyond it', zigzag, 35, undefined, [0, 3, 4]],
    ['then what strays from the chords left', zigzag, 30, undefined, [0, 2, 3, 4]],
    ['keeps every point at a tolerance of zero', zigzag, 0, undefined, [0, 1, 2, 3, 4]],
    ['splits a chord it is told to at its middle', zigzag, 50, (i, j) => i === 0 && j === 4, [0, 2, 4]],
  ])('%s', (_, points, tolerance, mustSplit, kept) => {
    expect(douglasPeucker(points, tolerance, mustSplit)).toEqual(kept);
  });
});
