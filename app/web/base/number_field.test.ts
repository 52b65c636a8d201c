import {describe, expect, it} from 'vitest';

import {type NumberRule, PORT_RULE, readNumberField} from './number_field';

const MINUTES: NumberRule = {min: 1, max: 1439, whole: true, unit: 'minutes'};
const GALLONS: NumberRule = {min: 1, max: 2641, unit: 'gallons'};

describe('a typed number', () => {
  it.each([
    // text, rule, bad input, value or the sentence
    ['10110', {...PORT_RULE, blank: 10110}, false, 10110],
    ['', {...PORT_RULE, blank: 10110}, false, 10110],
    ['  443 ', PORT_RULE, false, 443],
    ['-1', PORT_RULE, false, '-1 is out of range — enter a whole number from 1 to 65535.'],
    ['99999', PORT_RULE, false, '99999 is out of range — enter a whole number from 1 to 65535.'],
    ['0', PORT_RULE, false, '0 is out of range — enter a whole number from 1 to 65535.'],
    ['80.5', PORT_RULE, false, '80.5 isn’t a whole number — enter a whole number from 1 to 65535.'],
    ['0x50', PORT_RULE, false, '“0x50” isn’t a number — enter a whole number from 1 to 65535.'],
    [
      '',
      {...PORT_RULE, blank: 10110},
      true,
      'That isn’t a number — enter a whole number from 1 to 65535, or leave it blank.',
    ],
    ['', MINUTES, false, 'Enter a whole number from 1 to 1439 minutes.'],
    ['-3', MINUTES, false, '-3 is out of range — enter a whole number from 1 to 1439 minutes.'],
    ['1e9', MINUTES, false, '1e9 is out of range — enter a whole number from 1 to 1439 minutes.'],
    ['99999999', MINUTES, false, '99999999 is out of range — enter a whole number from 1 to 1439 minutes.'],
    ['-5', GALLONS, false, '-5 is out of range — enter a number from 1 to 2641 gallons.'],
    ['12,5', GALLONS, false, 12.5],
    ['2.5', GALLONS, false, 2.5],
    ['1e2', GALLONS, false, 100],
    ['ten', GALLONS, false, '“ten” isn’t a number — enter a number from 1 to 2641 gallons.'],
    ['9'.repeat(40), GALLONS, false, `${'9'.repeat(24)}… is out of range — enter a number from 1 to 2641 gallons.`],
  ] as const)('%j by %j (bad input %s) reads %j', (text, rule, badInput, expected) => {
    const read = readNumberField(text, rule, badInput);
    expect(read).toEqual(typeof expected === 'number' ? {ok: true, value: expected} : {ok: false, problem: expected});
  });

  it('reads a blank as nothing set when the rule says so', () => {
    expect(readNumberField(' ', {min: 0, max: 10, blank: null})).toEqual({ok: true, value: null});
  });
});
