// A service request's form: the checks of each kind's fields and details, times and lead times,
// the body sent, a refusal as it reads, and the marina's services as read.

import {describe, expect, it} from 'vitest';

import {
  earliestTime,
  formFor,
  leadText,
  type RequestDraft,
  readService,
  requestBody,
  requestProblem,
  requestRefusal,
} from './request_form';

describe('service requests', () => {
  const service = (more: Record<string, unknown>) =>
    readService({kind: 'general_office', label: 'Office', schedule: 'none', ...more})!;
  const draft = (more: Partial<RequestDraft> = {}): RequestDraft => ({
    details: 'please',
    timing: null,
    wantedAt: '',
    deliverToBoat: false,
    urgent: false,
    fields: {},
    ...more,
  });
  const NOW = new Date('2027-06-10T10:00').getTime();
  const local = (minutes: number) => {
    const d = new Date(NOW + minutes * 60_000);
    const p = (x: number) => String(x).padStart(2, '0');
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
  };

  it.each([
    ['fuel_delivery', {fuel: 'diesel', gallons: '0'}, 'Gallons must be a number from 1 to 5000.'],
    ['fuel_delivery', {fuel: 'diesel', gallons: '12.5'}, null],
    ['fuel_delivery', {gallons: '10'}, 'Add the Fuel type.'],
    ['fuel_delivery', {fuel: 'kerosene', gallons: '10'}, 'Pick a Fuel type.'],
    ['reservation', {partySize: '2.5'}, 'Party size must be a whole number from 1 to 99.'],
    ['reservation', {partySize: '100'}, 'Party size must be a whole number from 1 to 99.'],
    ['reservation', {partySize: '4'}, null],
    ['package_hold', {}, null],
    ['package_hold', {expected: 'soon'}, 'Expected must be a date.'],
    ['package_hold', {carrier: 'x'.repeat(201)}, 'Carrier can be at most 200 characters.'],
  ])('a %s request with %j: %s', (kind, fields, problem) => {
    expect(requestProblem(service({kind}), draft({fields}), NOW)).toBe(problem);
  });

  it.each([
    ['maintenance', 'What needs attention?'],
    ['provisions', 'Your list'],
    ['food_to_go', 'Your order'],
    ['general_office', 'Your request'],
    ['custom:bait', 'Your request'],
  ])('%s needs its details “%s”', (kind, label) => {
    expect(requestProblem(service({kind}), draft({details: ' '}), NOW)).toBe(`Fill in “${label}”.`);
    expect(requestProblem(service({kind}), draft({details: 'x'.repeat(2001)}), NOW)).toBe(
      `“${label}” can be at most 2000 characters.`,
    );
  });

  it('refuses more than 10 details in one request', () => {
    const fields = Object.fromEntries(Array.from({length: 11}, (_, i) => [`f${i}`, 'x']));
    expect(requestProblem(service({}), draft({fields}), NOW)).toBe('Too many details for one request.');
  });

  it('a 120-minute lead time refuses a time 90 minutes ahead, and says so in hours', () => {
    const pump = service({kind: 'pump_out', label: 'Pump-out', schedule: 'required', leadTimeMin: 120});
    expect(requestProblem(pump, draft(), NOW)).toBe('Pick a time — Pump-out needs one.');
    expect(requestProblem(pump, draft({wantedAt: local(90)}), NOW)).toBe(
      'Pump-out needs at least 2 hours of notice — pick a later time.',
    );
    expect(requestProblem(pump, draft({wantedAt: local(119)}), NOW)).toBeNull();
    expect(requestProblem(pump, draft({wantedAt: 'tomorrow'}), NOW)).toBe('That time does not look right.');
    const now = service({kind: 'pump_out', label: 'Pump-out', schedule: 'required'});
    expect(requestProblem(now, draft({wantedAt: local(-5)}), NOW)).toBe('That time has already passed.');
  });

  it('an optional time needs a choice; as soon as possible sends no time', () => {
    const wash = service({kind: 'boat_wash', label: 'Wash', schedule: 'optional', deliverToBoat: true});
    expect(requestProblem(wash, draft(), NOW)).toBe('Choose “As soon as possible” or pick a time.');
    expect(requestProblem(wash, draft({timing: 'asap'}), NOW)).toBeNull();
    expect(requestBody('v1', 'm1', wash, draft({timing: 'asap', deliverToBoat: true, urgent: true}))).toEqual({
      vid: 'v1',
      marinaId: 'm1',
      kind: 'boat_wash',
      details: 'please',
      deliverToBoat: true,
    });
    const fix = service({kind: 'maintenance', label: 'Repairs', schedule: 'none'});
    expect(requestBody('v1', 'm1', fix, draft({urgent: true, fields: {a: ' 1 '}}))).toMatchObject({
      priority: 'urgent',
      fields: {a: '1'},
    });
  });

  it.each([
    [2880, '2 days'],
    [120, '2 hours'],
    [1, '1 minute'],
    [90, '90 minutes'],
    [60, '1 hour'],
  ])('a lead of %d minutes reads %s', (minutes, text) => {
    expect(leadText(minutes)).toBe(text);
  });

  it('picks no earlier than now plus the lead, on the next 5 minutes', () => {
    expect(earliestTime(NOW + 60_000, 120) - NOW).toBe(125 * 60_000);
    expect(earliestTime(NOW, 0)).toBe(NOW);
  });

  it.each([
    [403, '', 'This boat can’t request that service at this marina.'],
    [403, 'Failed (403)', 'This boat can’t request that service at this marina.'],
    [403, 'You are not berthed here.', 'You are not berthed here.'],
    [400, 'bad', 'The marina could not accept that request as filled in.'],
    [429, '', 'Too many requests today. Try again tomorrow, or call the marina.'],
    [500, 'Broken down.', 'Could not send the request.'],
  ])('a %d refusal with %j reads %s', (status, own, text) => {
    expect(requestRefusal(status, own)).toBe(text);
  });

  it('a service needs a known kind and a label; a menu address must be a web address', () => {
    expect(readService({kind: 'spaceship', label: 'X'})).toBeNull();
    expect(readService({kind: 'laundry', label: ''})).toBeNull();
    expect(readService({kind: 'custom:bait-shop', label: 'Bait'})?.kind).toBe('custom:bait-shop');
    expect(readService({kind: 'food_to_go', label: 'Deli', menuUrl: 'javascript:alert(1)'})?.menuUrl).toBeNull();
    expect(formFor('food_delivery')).toMatchObject({timeLabel: 'Delivery time', showMenu: true});
  });
});
