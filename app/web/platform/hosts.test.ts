// Where there is no window, as in a worker, the host tests answer for a plain host instead of
// throwing.

import {expect, it} from 'vitest';

import {hubServedOrigin, isDesktopShell, isHubServed, isPhoneShell, processorArchitecture} from './hosts';

it('answers a plain host without a window', () => {
  expect(typeof window).toBe('undefined');
  expect([isDesktopShell(), isPhoneShell(), isHubServed(), hubServedOrigin(), processorArchitecture()]).toEqual([
    false,
    false,
    false,
    null,
    null,
  ]);
});
