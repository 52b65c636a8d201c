// How the time left of a friend's watch reads.

import {describe, expect, it} from 'vitest';

import {UNTIL_OFF_END, watchTimeLeft} from './watch';

const now = 1_800_000_000_000;

describe('friend watch', () => {
  it.each([
    [UNTIL_OFF_END, 'until turned off'],
    [now - 1, 'expired'],
    [now + 2880 * 60_000, '2d left'],
    [now + 2879 * 60_000, '47h left'],
    [now + 60 * 60_000, '1h left'],
    [now + 59 * 60_000, '59m left'],
    [now + 59 * 60_000 + 1, '1h left'],
    [now + 1, '1m left'],
  ])('a watch ending at %d reads %s', (end, expected) => {
    expect(watchTimeLeft(end, now)).toBe(expected);
  });
});
