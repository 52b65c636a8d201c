// The classes a routing cell can have: how bad each is, what it costs to cross, and what a
// person is told about it. Stored per cell as small integers in this order. Also the marks the
// rasteriser leaves on a cell before it classes it.

import type {Verdict} from '../depth_check/depth_check';

export const PASSABLE = 0;
export const UNKNOWN = 1;
export const SHALLOW = 2;
export const HAZARD = 3;
export const LAND = 4;
export const CAUTION = 5;
export const SURVEY = 6;

export type CellClass = 'passable' | 'unknown' | 'shallow' | 'hazard' | 'land' | 'caution' | 'survey';

export const CLASS_NAMES: readonly CellClass[] = [
  'passable',
  'unknown',
  'shallow',
  'hazard',
  'land',
  'caution',
  'survey',
];

/** Severity by class code. */
export const CLASS_SEVERITY: readonly number[] = [0, 1, 2, 3, 4, 3, 0.5];

export const CLASS_VERDICT: Record<CellClass, Verdict> = {
  passable: 'clear',
  survey: 'unknown',
  unknown: 'unknown',
  shallow: 'shallow',
  hazard: 'hazard',
  caution: 'hazard',
  land: 'hazard',
};

export const classCode = (name: CellClass): number => CLASS_NAMES.indexOf(name);

export const emptyClassDistances = (): Record<CellClass, number> => ({
  passable: 0,
  unknown: 0,
  shallow: 0,
  hazard: 0,
  land: 0,
  caution: 0,
  survey: 0,
});

/** The search cost multiplier of each class; Infinity is not routable. */
export function classCosts(allowUnsurveyed: boolean, overrides: Partial<Record<CellClass, number>> = {}): Float64Array {
  const costs = new Float64Array([1, allowUnsurveyed ? 1.2 : Infinity, Infinity, Infinity, Infinity, 4, 1.5]);
  for (const [name, value] of Object.entries(overrides)) {
    const code = classCode(name as CellClass);
    if (code < 0 || value === undefined) continue;
    costs[code] = value === Infinity ? Infinity : Number.isFinite(value) && value > 0 ? value : 1;
  }
  return costs;
}

/** What the rasteriser found on a cell, one bit each, before the cell is classed. */
export const CELL_MARKS = {
  land: 1,
  danger: 2,
  shoal: 4,
  unsurveyed: 8,
  maskWater: 16,
  /** A channel opened this cell over a charted danger: no clean lane may open it further. */
  openedOverDanger: 32,
} as const;
