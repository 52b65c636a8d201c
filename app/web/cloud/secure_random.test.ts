import {describe, expect, it} from 'vitest';

import {makeSecureRandom, secureRandom} from './secure_random';

/** A source that hands out the given bytes in turn. */
function bytesOf(values: number[]) {
  let at = 0;
  return makeSecureRandom((bytes) => {
    for (let i = 0; i < bytes.length; i++) bytes[i] = values[at++ % values.length] as number;
  });
}

describe('randomInt', () => {
  it('rejects bytes at or above the largest multiple of n, so every value is as likely', () => {
    // For n = 100 only bytes below 200 count: 250 and 200 are drawn again.
    expect(bytesOf([250, 200, 199]).randomInt(100)).toBe(99);
    expect(bytesOf([255]).randomInt(256)).toBe(255);
    expect(bytesOf([0]).randomInt(1)).toBe(0);
  });

  it.each([0, 257, 1.5, -1, Number.NaN])('refuses n = %s', (n) => {
    expect(() => secureRandom.randomInt(n)).toThrow(new RangeError('randomInt supports 1..256'));
  });
});

it('shuffles in place and keeps every element', () => {
  const list = Array.from({length: 300}, (_, i) => i);
  const same = secureRandom.shuffle(list);
  expect(same).toBe(list);
  expect([...list].sort((a, b) => a - b)).toEqual(Array.from({length: 300}, (_, i) => i));
});

it('makes strings of lower-case letters and digits, elements of a list and bytes', () => {
  expect(secureRandom.randomString(64)).toMatch(/^[a-z0-9]{64}$/);
  expect(['a', 'b']).toContain(secureRandom.randomElement(['a', 'b']));
  expect(secureRandom.randomBytes(70000)).toHaveLength(70000);
  expect(bytesOf([0, 35]).randomString(2)).toBe('a9');
});
