import {describe, expect, it} from 'vitest';

import {
  awayProblem,
  earliestTime,
  fieldLines,
  formFor,
  leadText,
  mergeStays,
  progress,
  type RequestDraft,
  rangeText,
  readRequest,
  readService,
  readStay,
  requestBody,
  requestOrder,
  requestProblem,
  requestRefusal,
  type SlipRequest,
  slipRequestBody,
  slipRequestProblem,
  stayLabel,
  stayOrder,
} from './stays_model';

const TODAY = '2027-06-10';

describe('dates and stays', () => {
  const slip: SlipRequest = {
    arrive: '2027-06-12',
    depart: '2027-06-14',
    power: '',
    notes: '',
    contactName: '',
    contactPhone: '',
    contactEmail: '',
  };

  it.each([
    [{arrive: ''}, 'Pick an arrival date.'],
    [{arrive: '2027-02-30'}, 'Pick an arrival date.'],
    [{depart: ''}, 'Pick a departure date.'],
    [{arrive: '2027-06-09'}, 'The arrival date has already passed.'],
    [{depart: '2027-06-12'}, 'The departure date must be after the arrival date.'],
    [{power: null}, 'Pick a power option.'],
    [{notes: 'x'.repeat(1001)}, 'Notes can be at most 1000 characters.'],
    [{contactName: 'x'.repeat(81)}, 'The contact name can be at most 80 characters.'],
    [{contactPhone: '1'.repeat(33), contactName: 'A'}, 'The phone number can be at most 32 characters.'],
    [{contactEmail: `${'x'.repeat(250)}@a.bc`, contactName: 'A'}, 'The e-mail can be at most 254 characters.'],
    [{contactEmail: 'ann@example', contactName: 'A'}, 'That e-mail address does not look right.'],
    [{contactEmail: 'a nn@example.test', contactName: 'A'}, 'That e-mail address does not look right.'],
    [{contactPhone: '555'}, 'Add a contact name.'],
    [{arrive: TODAY, contactEmail: 'ann@example.test', contactName: 'Ann'}, null],
  ])('a slip request with %j: %s', (change, problem) => {
    expect(slipRequestProblem({...slip, ...change}, TODAY)).toBe(problem);
  });

  it('sends only what was filled in', () => {
    expect(slipRequestBody('v1', 'm1', {...slip, power: '30A', contactName: ' Ann '})).toEqual({
      vid: 'v1',
      marinaId: 'm1',
      arrive: '2027-06-12',
      depart: '2027-06-14',
      power: '30A',
      contact: {name: 'Ann'},
    });
  });

  it('names the away window’s dates in its checks', () => {
    expect(awayProblem('', '2027-07-01', TODAY)).toBe('Pick an away date.');
    expect(awayProblem('2027-07-01', '', TODAY)).toBe('Pick a back date.');
    expect(awayProblem('2027-07-01', '2027-07-01', TODAY)).toBe('The back date must be after the away date.');
  });

  it.each([
    ['2027-06-03', '2027-06-07', 2027, 'Jun 3 – Jun 7 · 4 nights'],
    ['2027-06-03', '2027-06-04', 2027, 'Jun 3 – Jun 4 · 1 night'],
    ['2027-12-30', '2028-01-02', 2027, 'Dec 30, 2027 – Jan 2, 2028 · 3 nights'],
  ])('%s to %s reads %s', (a, d, year, text) => {
    expect(rangeText(a, d, year)).toBe(text);
  });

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

  const request = (status: string, more: Record<string, unknown> = {}) =>
    readRequest('r', {status, kind: 'fuel_delivery', ...more});
  const marks = (r: ReturnType<typeof request>) => progress(r).map((s) => `${s.mark}${s.label}`);

  it.each([
    ['new', {}, ['●Requested', '○Acknowledged', '○Scheduled', '○In progress', '○Done']],
    ['in_progress', {scheduledAt: 5}, ['✓Requested', '✓Acknowledged', '✓Scheduled', '●In progress', '○Done']],
    ['in_progress', {}, ['✓Requested', '✓Acknowledged', '●In progress', '○Done']],
    ['done', {}, ['✓Requested', '✓Acknowledged', '✓In progress', '●Done']],
    ['declined', {}, ['✓Requested', '●Declined']],
    ['cancelled', {}, ['✓Requested', '●Cancelled']],
  ])('a %s request %j shows %j', (status, more, expected) => {
    expect(marks(request(status, more))).toEqual(expected);
  });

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

  it('a service needs a known kind and a label; a menu address must be a web address', () => {
    expect(readService({kind: 'spaceship', label: 'X'})).toBeNull();
    expect(readService({kind: 'laundry', label: ''})).toBeNull();
    expect(readService({kind: 'custom:bait-shop', label: 'Bait'})?.kind).toBe('custom:bait-shop');
    expect(readService({kind: 'food_to_go', label: 'Deli', menuUrl: 'javascript:alert(1)'})?.menuUrl).toBeNull();
    expect(formFor('food_delivery')).toMatchObject({timeLabel: 'Delivery time', showMenu: true});
  });
});
