import {describe, expect, it} from 'vitest';

import type {DepthSample} from '../depth_check/depth_check';
import {badgeSample, depthRuns, placeBadges} from './depth_marks';

const s = (lat: number, verdict: DepthSample['verdict'], depthM: number | null = null): DepthSample => ({
  lat,
  lon: 0,
  verdict,
  depthM,
});

describe('depth marks', () => {
  it('groups consecutive samples of one verdict, clear ones breaking the runs', () => {
    const runs = depthRuns([
      s(1, 'unknown'),
      s(2, 'unknown'),
      s(3, 'unknown'),
      s(4, 'shallow', 1.2),
      s(5, 'shallow', 0.9),
      s(6, 'clear', 5),
      s(7, 'shallow', 1.1),
    ]);
    expect(runs.map((run) => [run.verdict, run.samples.length, run.shallowestM])).toEqual([
      ['unknown', 3, null],
      ['shallow', 2, 0.9],
      ['shallow', 1, 1.1],
    ]);
    expect(badgeSample(runs[0]!).lat).toBe(2);
  });

  it('leaves out a badge near one of its verdict and lifts overlapping ones', () => {
    const placed = placeBadges([
      {index: 0, verdict: 'shallow', x: 100, y: 100},
      {index: 1, verdict: 'shallow', x: 130, y: 110},
      {index: 2, verdict: 'unknown', x: 120, y: 100},
      {index: 3, verdict: 'hazard', x: 110, y: 95},
      {index: 4, verdict: 'unknown', x: 400, y: 100},
    ]);
    expect(placed.map(({index, liftPx}) => [index, liftPx])).toEqual([
      [0, 0],
      [2, 22],
      [3, 44],
      [4, 0],
    ]);
  });

  it('lifts each overlapping badge over the last, up to 176 px', () => {
    // Nine badges that all overlap, none within 48 px of one of its verdict: each climbs over the last.
    const verdicts = ['shallow', 'unknown', 'hazard'] as const;
    const spots = [0, 50, 100].flatMap((x, column) =>
      verdicts.map((verdict, row) => ({index: column * 3 + row, verdict, x: 100 + x, y: 100})),
    );
    expect(placeBadges(spots).map((badge) => badge.liftPx)).toEqual([0, 22, 44, 66, 88, 110, 132, 154, 176]);
  });
});
