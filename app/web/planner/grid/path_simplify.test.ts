// Simplifying a run of path cells: a chord through water no worse than the run's replaces its
// cells, and a corner stays where the chord would cut into worse water.

import {expect, it} from 'vitest';

import {drawnGrid} from '../../testing/planner/water_models';
import {simplifyRun} from './path_simplify';

// An L-shaped run: along the bottom row, then up the right-hand column.
const L = (at: (col: number, row: number) => number) => [
  ...[0, 1, 2, 3, 4].map((col) => at(col, 4)),
  ...[3, 2, 1, 0].map((row) => at(4, row)),
];

it.each([
  [
    'a straight run keeps its two ends',
    ['.....'],
    (at: (c: number, r: number) => number) => [0, 1, 2, 3, 4].map((c) => at(c, 0)),
    [
      [0, 0],
      [4, 0],
    ],
  ],
  [
    'an L in open water becomes its chord',
    ['.....', '.....', '.....', '.....', '.....'],
    L,
    [
      [0, 4],
      [4, 0],
    ],
  ],
  [
    'an L round land keeps its corner',
    ['.....', '###..', '###..', '###..', '.....'],
    L,
    [
      [0, 4],
      [4, 4],
      [4, 0],
    ],
  ],
])('%s', (_, drawing, run, corners) => {
  const {grid, at} = drawnGrid(drawing);
  expect(simplifyRun(grid, run(at), grid.cellM)).toEqual(corners.map(([col, row]) => at(col!, row!)));
});
