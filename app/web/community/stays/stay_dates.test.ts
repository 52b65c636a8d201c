// A stay's range of dates as it reads.

import {describe, expect, it} from 'vitest';

import {rangeText} from './stay_dates';

describe('a range of dates', () => {
  it.each([
    ['2027-06-03', '2027-06-07', 2027, 'Jun 3 – Jun 7 · 4 nights'],
    ['2027-06-03', '2027-06-04', 2027, 'Jun 3 – Jun 4 · 1 night'],
    ['2027-12-30', '2028-01-02', 2027, 'Dec 30, 2027 – Jan 2, 2028 · 3 nights'],
  ])('%s to %s reads %s', (a, d, year, text) => {
    expect(rangeText(a, d, year)).toBe(text);
  });
});
