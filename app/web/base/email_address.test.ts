// The one rule for what is shaped like an e-mail address.

import {describe, expect, it} from 'vitest';

import {isEmailAddress} from './email_address';

describe('isEmailAddress', () => {
  it.each([
    ['ann@example.test', true],
    ['  ann.b+crew@mail.example.co.uk ', true],
    ['josé@café.fr', true],
    ["o'brien@example.test", true],
    ['🐙@🐙.test', false],
    ['ann@🐙.test', false],
    ['🐙@example.test', false],
    ['', false],
    ['ann', false],
    ['@example.test', false],
    ['ann@', false],
    ['ann@example', false],
    ['a@b.c', true],
    ['ann@example.123', false],
    ['ann@@example.test', false],
    ['ann b@example.test', false],
    ['.ann@example.test', false],
    ['ann..b@example.test', false],
    ['ann@-example.test', false],
    ['ann@example..test', false],
    [`${'a'.repeat(65)}@example.test`, false],
    [`ann@${'a'.repeat(250)}.test`, false],
  ])('%j is an address: %s', (text, expected) => {
    expect(isEmailAddress(text)).toBe(expected);
  });
});
