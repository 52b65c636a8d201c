// Where leaving the Quiet Mode screen goes.

import {expect, it} from 'vitest';

import {quietExitTarget} from './quiet_exit';

it.each([
  ['anchor', false, 'anchor'],
  ['alerts', false, 'alerts'],
  [null, false, 'systems'],
  ['quiet', false, 'systems'],
  [null, true, 'friends'],
  ['systems', true, 'friends'],
  ['help', true, 'help'],
  ['trip-settings', true, 'trip-settings'],
  ['quiet', true, 'friends'],
] as const)('opened from %s (community only: %s) goes back to %s', (from, socialOnly, target) => {
  expect(quietExitTarget(from, socialOnly)).toBe(target);
});
