// The grid's frame: its size for a box, coarsened under the cap, and the cells of a line.

import {describe, expect, it} from 'vitest';
import {boxRing} from '../../testing/planner/fake_tiles';
import {model} from '../../testing/planner/water_models';
import {cellOf, cellsOnLine, fillRings, gridGeometry, traceRings} from './grid_frame';
import {buildGrid} from './routing_grid';

describe('grid geometry', () => {
  it('keeps 60 m cells on a 40 km box and coarsens an 80 km one, saying so', () => {
    const box40 = {
      minLat: 40,
      maxLat: 40 + 40000 / 111194.93,
      minLon: -70,
      maxLon: -70 + 40000 / (111194.93 * Math.cos((40.18 * Math.PI) / 180)),
    };
    const g40 = gridGeometry(box40, 60, 1_000_000);
    expect(g40.coarsened).toBe(false);
    expect(g40.cols * g40.rows).toBeGreaterThan(440_000);
    expect(g40.cols * g40.rows).toBeLessThan(450_000);
    const box80 = {...box40, maxLat: 40 + 80000 / 111194.93, maxLon: -70 + 2 * (box40.maxLon + 70)};
    const g80 = gridGeometry(box80, 60, 1_000_000);
    expect(g80.coarsened).toBe(true);
    expect(g80.cols * g80.rows).toBeLessThanOrEqual(1_000_000);
    // The same rule under a smaller cap, so the test builds a small grid.
    const grid = buildGrid(model({bbox: box80}), {requiredDepthM: 2, maxCells: 20_000});
    expect(grid.coarsenedFromM).toBe(60);
    expect(grid.cols * grid.rows).toBeLessThanOrEqual(20_000);
    expect(grid.log[0]).toMatch(
      /^grid: \d+ × \d+ = \d+ cell\(s\) at \d+\.\d m — COARSENED from the requested 60 m to stay under the cell cap; any channel narrower than \d+ m cannot be represented at this size$/,
    );
  });

  it('lists the cells of a line in order, once each', () => {
    const grid = buildGrid(model(), {requiredDepthM: 2});
    const cells = cellsOnLine(grid, {lat: 40.001, lon: -69.999}, {lat: 40.001, lon: -69.99});
    expect(new Set(cells).size).toBe(cells.length);
    expect(cells[0]).toBe(cellOf(grid, {lat: 40.001, lon: -69.999}));
    expect(cells.at(-1)).toBe(cellOf(grid, {lat: 40.001, lon: -69.99}));
  });
});

describe('rasterising rings', () => {
  // A 10 × 10 grid of 0.001° cells from (40, -70).
  const frame = {
    bbox: {minLat: 40, minLon: -70, maxLat: 40.01, maxLon: -69.99},
    cols: 10,
    rows: 10,
    cellLatDeg: 0.001,
    cellLonDeg: 0.001,
  };
  const at = (col: number, row: number) => row * 10 + col;
  const square = (c0: number, r0: number, c1: number, r1: number) =>
    boxRing(40 + r0 * 0.001, -70 + c0 * 0.001, 40 + r1 * 0.001, -70 + c1 * 0.001);

  it('fills the cells whose centres lie inside, leaving a hole open (even-odd)', () => {
    const filled: number[] = [];
    fillRings(frame, [square(1, 1, 7, 7), square(3, 3, 5, 5)], (cell) => filled.push(cell));
    const inside = new Set(filled);
    expect(filled.length).toBe(36 - 4);
    expect(inside.has(at(1, 1)) && inside.has(at(6, 6))).toBe(true);
    expect(inside.has(at(3, 3)) || inside.has(at(4, 4))).toBe(false);
    expect(inside.has(at(0, 0)) || inside.has(at(7, 7))).toBe(false);
  });

  it('traces the cells an edge passes through, and none outside the box', () => {
    const traced = new Set<number>();
    traceRings(
      frame,
      [
        [
          [-70.0005, 40.0055],
          [-69.9855, 40.0055],
        ],
      ],
      (cell) => traced.add(cell),
    );
    expect([...traced].sort((a, b) => a - b)).toEqual(Array.from({length: 10}, (_, col) => at(col, 5)));
  });
});
