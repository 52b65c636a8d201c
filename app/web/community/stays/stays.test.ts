// The order of the vessel's stays and the merge of the service's list with the live records.

import {describe, expect, it} from 'vitest';

import {mergeStays, readStay, stayLabel, stayOrder} from './stays';

describe('stays', () => {
  it('orders live stays by arrival, then the rest latest first; the live record wins a merge', () => {
    const s = (id: string, state: string, arrive: string, more: Record<string, unknown> = {}) =>
      readStay(id, {state, arrive, depart: '2027-12-31', ...more});
    const order = stayOrder([
      s('d', 'departed', '2027-05-01'),
      s('c', 'confirmed', '2027-07-01'),
      s('x', 'cancelled', '2027-06-01'),
      s('a', 'away', '2027-06-20'),
      s('r', 'requested', '2027-06-20'),
    ]);
    expect(order.map((x) => x.id)).toEqual(['a', 'r', 'c', 'x', 'd']);
    const merged = mergeStays(
      [s('c', 'requested', '2027-07-01', {marinaName: 'Bay', slipLabel: 'A4'})],
      [s('c', 'confirmed', '2027-07-01')],
    );
    expect(stayLabel(merged[0]!)).toBe('Confirmed · slip A4');
    expect(merged[0]?.marinaName).toBe('Bay');
  });
});
