// A slip request's checks and body, and an away window's checks.

import {describe, expect, it} from 'vitest';

import {awayProblem, type SlipRequest, slipRequestBody, slipRequestProblem} from './slip_request';

const TODAY = '2027-06-10';

describe('a slip request and an away window', () => {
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
});
