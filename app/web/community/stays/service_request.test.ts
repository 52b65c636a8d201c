// A service request as read, its fields as lines, and the order of the list.

import {describe, expect, it} from 'vitest';

import {fieldLines, readRequest, requestOrder} from './service_request';

describe('service requests', () => {
  it('reads unknown kinds as the office, names fields, and orders open before closed', () => {
    const r = readRequest('r1', {kind: 'mystery', fields: {fuel: 'diesel', gallons: '40', partySize: '3'}});
    expect(r.kind).toBe('general_office');
    expect(r.kindLabel).toBe('Service request');
    expect(fieldLines(r)).toEqual(['Fuel: Diesel', 'Gallons: 40', 'Party of: 3']);
    const order = requestOrder([
      readRequest('c1', {status: 'done', closedAt: 5}),
      readRequest('o1', {status: 'new', createdAt: 1}),
      readRequest('c2', {status: 'declined', updatedAt: 9}),
      readRequest('o2', {status: 'scheduled', createdAt: 3}),
    ]);
    expect(order.map((x) => x.id)).toEqual(['o2', 'o1', 'c2', 'c1']);
  });
});
