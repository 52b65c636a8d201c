import {describe, expect, it} from 'vitest';

import {asFiniteNumber, asList, asRecord, asText, isRecord, parseJson} from './json';

describe('parseJson', () => {
  it.each([
    [null, undefined],
    [undefined, undefined],
    ['', undefined],
    ['{"a":', undefined],
    ['null', null],
    ['[1,"a"]', [1, 'a']],
    ['{"a":{"b":2}}', {a: {b: 2}}],
  ])('%j reads as %j', (text, value) => {
    expect(parseJson(text)).toEqual(value);
  });
});

describe('the guards', () => {
  const values: unknown[] = [null, undefined, 0, Number.NaN, Infinity, 4.5, '', 'x', true, [], [1], {}, {a: 1}];
  it.each(values.map((value) => [value]))('read %j as its shape or the empty form', (value) => {
    const isObject = typeof value === 'object' && value !== null && !Array.isArray(value);
    expect(isRecord(value)).toBe(isObject);
    expect(asRecord(value)).toEqual(isObject ? value : {});
    expect(asList(value)).toEqual(Array.isArray(value) ? value : []);
    expect(asText(value)).toBe(typeof value === 'string' ? value : null);
    expect(asFiniteNumber(value)).toBe(typeof value === 'number' && Number.isFinite(value) ? value : null);
  });
});
