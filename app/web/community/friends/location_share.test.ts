// Where a share started now ends, for each window asked.

import {describe, expect, it} from 'vitest';

import {shareEnd} from './location_share';

const HOUR = 3600_000;
const now = 1_800_000_000_000;

describe('location shares', () => {
  it.each([
    [null, null],
    [10 * 60_000, now + HOUR],
    [Number.NaN, now + 24 * HOUR],
    [1000 * 24 * HOUR, now + 365 * 24 * HOUR],
  ])('a window of %s ends at %s', (ms, end) => {
    expect(shareEnd(now, ms)).toBe(end);
  });
});
