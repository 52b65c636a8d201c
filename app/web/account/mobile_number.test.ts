// Reading and saving the account's mobile number.

import {describe, expect, it} from 'vitest';

import {DIAL_CODES, readMobileInput, showSavedNumber, splitSavedNumber} from './mobile_number';

describe('splitSavedNumber', () => {
  it.each([
    ['', {code: '+1', digits: ''}],
    ['5551234567', {code: '+1', digits: '5551234567'}],
    ['+353871234567', {code: '+353', digits: '871234567'}],
    ['+447700900123', {code: '+44', digits: '7700900123'}],
    ['+15551234567', {code: '+1', digits: '5551234567'}],
    ['+9715012345', {code: '+971', digits: '5012345'}],
    ['+999123', {code: '+1', digits: '999123'}],
    ['+353', {code: '+1', digits: '353'}],
  ])('%j → %j', (saved, expected) => {
    expect(splitSavedNumber(saved)).toEqual(expected);
  });

  it('shows "Not set" or the code and digits', () => {
    expect(showSavedNumber(null)).toBe('Not set');
    expect(showSavedNumber('+353871234567')).toBe('+353 871234567');
  });

  it('offers forty codes', () => {
    expect(DIAL_CODES).toHaveLength(40);
  });
});

describe('readMobileInput', () => {
  it.each([
    ['', '+1', ''],
    ['15551234567', '+1', '+15551234567'],
    // The US and Canada: ten digits, the area code not starting 0 or 1.
    ['555 1234', '+1', null],
    ['07700 900123', '+1', null],
    ['155 5123 4567', '+1', '+15551234567'],
    // Elsewhere the national trunk 0 goes, except where the number keeps it.
    ['07700 900123', '+44', '+447700900123'],
    ['44 7700 900123', '+44', '+447700900123'],
    ['06 12 34 56 78', '+33', '+33612345678'],
    ['06 1234 5678', '+39', '+390612345678'],
    ['(87) 123-4567', '+353', '+353871234567'],
    ['+44 7700 900123', '+1', '+447700900123'],
    ['+12345', '+1', null],
    ['1234567890123456', '+1', null],
    ['abc', '+1', null],
  ])('%j with %s → %j', (input, code, expected) => {
    const read = readMobileInput(input, code);
    expect(read.ok ? read.number : null).toBe(expected);
  });
});
