// The grid's A* search: the cheapest way rather than the shortest, no squeezing between two
// blocked cells, and the expansion cap.

import {describe, expect, it} from 'vitest';

import {deep, drawnGrid, makeId, model, wp} from '../../testing/planner/water_models';
import {CAUTION, classCosts} from './cells';
import {routeOnGrid} from './grid_router';
import {searchGrid} from './grid_search';
import {buildGrid, type RoutingGrid} from './routing_grid';

function search(grid: RoutingGrid, from: number, to: number, maxExpansions = 10_000) {
  const costs = classCosts(false);
  const cost = Float64Array.from(grid.classes, (c) => costs[c]!);
  const routable = Uint8Array.from(cost, (c) => (Number.isFinite(c) ? 1 : 0));
  return searchGrid(grid, cost, routable, from, to, 1, maxExpansions);
}

describe('the search', () => {
  it('goes round caution water when that is cheaper than crossing it', () => {
    const {grid, at} = drawnGrid(['.......', '.ccccc.', '.ccccc.', '.ccccc.', '.......']);
    const {path} = search(grid, at(0, 2), at(6, 2));
    expect(path?.[0]).toBe(at(0, 2));
    expect(path?.at(-1)).toBe(at(6, 2));
    expect(path?.some((cell) => grid.classes[cell] === CAUTION)).toBe(false);
  });

  it.each([
    ['never squeezes between two blocked cells', ['.#', '#.'], null],
    ['takes the diagonal beside one open cell', ['..', '#.'], 2],
  ])('%s', (_, drawing, length) => {
    const {grid, at} = drawnGrid(drawing);
    expect(search(grid, at(0, 0), at(1, 1)).path?.length ?? null).toBe(length);
  });

  it('stops at its expansion cap, saying it was capped', () => {
    const {grid, at} = drawnGrid(['......', '......']);
    expect(search(grid, at(0, 0), at(5, 1), 2)).toEqual({path: null, expansions: 2, capped: true});
  });

  it('stops at its expansion cap without calling it a finding', () => {
    const grid = buildGrid(model({depthAreas: [deep()]}), {requiredDepthM: 2});
    const result = routeOnGrid(wp('a', 40.001, -69.999), wp('b', 40.019, -69.971), grid, {makeId, maxExpansions: 10});
    expect(result.outcome).toBe('no-path');
    expect(result.log.at(-1)).toBe(
      'CAPPED: the search hit its 10-expansion limit before reaching the destination, so it stopped looking. No path was computed and nothing is drawn as one — this is not a finding that no route exists.',
    );
  });
});
