// Snapping an end that sits on water the boat cannot use: the connected pieces of water, the nearest
// cell of a piece both ends reach, and a marina on charted land snapped with its gap drawn.

import {describe, expect, it} from 'vitest';

import {boxRing} from '../../testing/planner/fake_tiles';
import {deep, drawnGrid, makeId, model, wp} from '../../testing/planner/water_models';
import {PASSABLE} from './cells';
import {cellCentre} from './grid_frame';
import {routeOnGrid} from './grid_router';
import {labelPieces, snapEnds} from './grid_snap';
import {buildGrid} from './routing_grid';

const routableOf = (classes: Uint8Array) => Uint8Array.from(classes, (c) => (c === PASSABLE ? 1 : 0));

describe('snapping', () => {
  it.each([
    ['a diagonal between two blocked cells parts the water', ['.#', '#.'], false],
    ['a diagonal beside one open cell joins it', ['..', '#.'], true],
    ['land across the middle parts it', ['..#..', '..#..'], false],
  ])('%s', (_, drawing, joined) => {
    const {grid, at} = drawnGrid(drawing);
    const pieces = labelPieces(grid, routableOf(grid.classes));
    const right = drawing[0]!.length - 1;
    expect(pieces[at(0, 0)] === pieces[at(right, drawing.length - 1)]).toBe(joined);
  });

  it("takes the nearest water the goal's water reaches, not the nearest water", () => {
    // The start at column 2, on land: water 20 m west of it, and 30 m east where the goal is.
    const {grid, at} = drawnGrid(['.####.....', '.####.....', '.####.....']);
    const log: string[] = [];
    const start = cellCentre(grid, at(2, 1));
    const goal = cellCentre(grid, at(9, 1));
    const snapped = snapEnds(
      grid,
      routableOf(grid.classes),
      {start, goal, startCell: at(2, 1), goalCell: at(9, 1)},
      {maxSnapM: 100},
      log,
    );
    expect(snapped).toMatchObject({ok: true, from: at(5, 1), to: at(9, 1), goalGap: 0});
    expect(snapped.ok && Math.round(snapped.startGap)).toBe(30);
    expect(log).toEqual([
      'SNAPPED: the start waypoint sits on charted land; the path starts 30 m away in the nearest connected water this boat can use. The gap is drawn and marked, not routed.',
    ]);
  });

  it('snaps a start inside a marina on charted land to water, drawing the gap as its own segment', () => {
    const grid = buildGrid(model({depthAreas: [deep()], landAreas: [[boxRing(40, -70, 40.02, -69.99)]]}), {
      requiredDepthM: 2,
    });
    const result = routeOnGrid(wp('a', 40.01, -69.992), wp('b', 40.01, -69.975), grid, {makeId});
    expect(result.outcome).toBe('routed');
    expect(result.endpointGapM.start).toBeGreaterThan(100);
    expect(result.endpointGapM.start).toBeLessThan(5000);
    expect(result.log).toContainEqual(
      expect.stringMatching(
        /^SNAPPED: the start waypoint sits on charted land; the path starts \d+ m away in the nearest connected water this boat can use\. The gap is drawn and marked, not routed\.$/,
      ),
    );
    expect(result.segments[0]!.cellClass).toBe('land');
    expect(result.segments[0]!.verdict).toBe('hazard');
    expect(result.segments[0]!.distanceM).toBeCloseTo(result.endpointGapM.start, 6);
  });
});
