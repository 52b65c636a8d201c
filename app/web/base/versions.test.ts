// Ordering version texts by their numeric parts.

import {expect, it} from 'vitest';

import {compareVersions} from './versions';

it.each([
  ['4.5.16-0310', '4.6', -1],
  ['4.6.0', '4.6', 0],
  ['4.10.1', '4.9.9', 1],
  ['4.x', '4.0', 0],
  ['1.0.119', '1.0.120', -1],
  ['1.0.119', '1.0.9', 1],
  ['2.0.0', '1.99.99', 1],
  ['1.0.119-dev', '1.0.120', -1],
])('orders %s against %s as %i', (a, b, sign) => {
  expect(Math.sign(compareVersions(a, b))).toBe(sign);
});
