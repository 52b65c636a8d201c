// Classing the grid: the highest band's depth, shoal outlines, land and dangers, the standoff, survey
// water, no draft, and the classes' fixed codes.

import {describe, expect, it} from 'vitest';

import {boxRing} from '../../testing/planner/fake_tiles';
import {BOX, classAtPoint, deep, model} from '../../testing/planner/water_models';
import {HAZARD, LAND, PASSABLE, SHALLOW, SURVEY, UNKNOWN} from './cells';
import {cellOf} from './grid_frame';
import {buildGrid} from './routing_grid';

describe('classifying the grid', () => {
  it('takes the depth of the highest band, and flags shoal outlines only where no higher band is stored', () => {
    const inner = {minLat: 40.005, minLon: -69.995, maxLat: 40.015, maxLon: -69.975};
    const grid = buildGrid(model({depthAreas: [deep(BOX, 2, 5), deep(inner, 6, 7)]}), {
      requiredDepthM: 3,
      corridorHalfWidthM: 0,
    });
    const overlapped = cellOf(grid, {lat: 40.01, lon: -69.985});
    expect(grid.chartedDepthM[overlapped]).toBe(6);
    expect(classAtPoint(grid, 40.01, -69.985)).toBe('passable');
    expect(classAtPoint(grid, 40.002, -69.985)).toBe('shallow');
    expect(grid.chartedDepthM[cellOf(grid, {lat: 40.002, lon: -69.985})]).toBe(2);
  });

  it('makes a cell under a land area and a danger land', () => {
    const grid = buildGrid(
      model({
        depthAreas: [deep()],
        landAreas: [[boxRing(40.009, -69.99, 40.011, -69.985)]],
        hazards: [
          {
            layerId: 36,
            objectClass: 'WRECKS',
            geometryKind: 'point',
            objectId: 1,
            vertices: [[-69.9875, 40.01]],
            valsouM: 1,
            objnam: null,
          },
          {
            layerId: 36,
            objectClass: 'WRECKS',
            geometryKind: 'point',
            objectId: 2,
            vertices: [[-69.975, 40.005]],
            valsouM: 1,
            objnam: null,
          },
        ],
      }),
      {requiredDepthM: 2, corridorHalfWidthM: 0},
    );
    expect(classAtPoint(grid, 40.01, -69.9875)).toBe('land');
    expect(classAtPoint(grid, 40.005, -69.975)).toBe('hazard');
    expect(classAtPoint(grid, 40.015, -69.975)).toBe('passable');
  });

  it.each([
    [60, 0],
    [20, 2],
  ])('with %d m cells spreads a 50 m standoff by %d cells', (cellM, spread) => {
    const water = model({depthAreas: [deep()], landAreas: [[boxRing(40.0095, -69.9855, 40.0105, -69.9845)]]});
    const base = buildGrid(water, {requiredDepthM: 2, cellM, corridorHalfWidthM: 0});
    const grid = buildGrid(water, {requiredDepthM: 2, cellM});
    const applied = spread * grid.cellM + grid.cellM / 2;
    expect(grid.corridorAppliedM).toBeCloseTo(applied, 9);
    expect(grid.log).toContain(
      `standoff applied around restrictive cells: ${applied.toFixed(0)} m (${spread} cell(s) of spread plus half a cell of edge marking; requested 50 m)`,
    );
    const row = cellOf(grid, {lat: 40.01, lon: -69.985});
    const rowStart = row - (row % grid.cols);
    let east = row;
    while (base.classes[east + 1] === LAND) east++;
    expect(east - rowStart + spread + 1).toBeLessThan(grid.cols);
    expect(grid.classes[east + spread]).toBe(LAND);
    expect(grid.classes[east + spread + 1]).toBe(PASSABLE);
  });

  it('opens survey water where the chart is silent, and land still spreads into it', () => {
    const values = new Int16Array(4).fill(50);
    const grid = buildGrid(
      model({
        landAreas: [[boxRing(40.009, -69.99, 40.011, -69.985)]],
        survey: {
          regions: [BOX],
          tiles: [{bbox: [-70, 40, -69.97, 40.02], w: 2, h: 2, nodata: -32768, values}],
          attribution: 'x',
          notForNavigation: 'y',
        },
      }),
      {requiredDepthM: 2, cellM: 20},
    );
    expect(classAtPoint(grid, 40.002, -69.99)).toBe('survey');
    expect(classAtPoint(grid, 40.01, -69.9847)).toBe('land'); // two cells east of the land's edge
    expect(grid.log).toContainEqual(
      expect.stringMatching(/^survey bathymetry: \d+ cell\(s\) opened as MARKED survey water/),
    );
  });

  it('calls everything unknown without a draft', () => {
    const grid = buildGrid(model({depthAreas: [deep()]}), {requiredDepthM: null});
    expect(grid.counts.unknown).toBe(grid.cols * grid.rows);
    expect(grid.log).toContain(
      'no usable draft, so no depth comparison was possible: every water cell is UNKNOWN and no cell is charted deeper than the boat needs',
    );
  });
});

// Class codes are part of the stored grid.
it('stores classes in their fixed order', () => {
  expect([PASSABLE, UNKNOWN, SHALLOW, HAZARD, LAND, SURVEY]).toEqual([0, 1, 2, 3, 4, 6]);
});
