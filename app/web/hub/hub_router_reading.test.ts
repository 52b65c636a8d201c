// What the card of a hub-managed router makes of the hub's reading: the signal bars.

import {expect, it} from 'vitest';

import {barsText, signalBars} from './hub_router_reading';

it('reads signal bars from RSRP', () => {
  expect([null, -80, -85, -90, -100, -110, -116].map((r) => signalBars(r))).toEqual([0, 4, 4, 3, 2, 1, 0]);
  expect(barsText(3)).toBe('▂▄▆');
});
