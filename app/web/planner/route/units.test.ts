import {describe, expect, it} from 'vitest';

import {
  formatDepth,
  formatDistance,
  formatDuration,
  formatSpeed,
  parseDepthInput,
  parseSpeedInput,
  speedInputText,
} from './units';

describe('units', () => {
  it.each([
    [926, 'nautical', '0.50 nm'],
    [1852, 'nautical', '1.0 nm'],
    [1609.344 * 3, 'statute', '3.0 mi'],
    [500, 'metric', '0.50 km'],
  ] as const)('%d m in %s is %s', (metres, unit, text) => expect(formatDistance(metres, unit)).toBe(text));

  it.each([
    [59, '1m'],
    [3600, '1h 0m'],
    [90000, '1d 1h'],
    [-5, '0m'],
    [5400, '1h 30m'],
  ])('%d s runs %s', (seconds, text) => expect(formatDuration(seconds)).toBe(text));

  it('formats and reads speeds in each unit', () => {
    expect(formatSpeed(10, 'nautical')).toBe('10.0 kn');
    expect(formatSpeed(10, 'metric')).toBe('18.5 km/h');
    expect(formatSpeed(10, 'statute')).toBe('11.5 mph');
    expect(speedInputText(5, 'metric')).toBe('9.3');
    expect(speedInputText(6, 'nautical')).toBe('6');
    expect(speedInputText(0, 'nautical')).toBe('');
    expect(parseSpeedInput(' 18.52 ', 'metric')).toBeCloseTo(10, 9);
    expect(parseSpeedInput('-1', 'nautical')).toBeNull();
    expect(parseSpeedInput('x', 'nautical')).toBeNull();
  });

  it("shows depths in the display unit and reads them back within the field's range", () => {
    expect(formatDepth(1.524, 'ft')).toBe('5.0 ft');
    expect(formatDepth(1.5, 'm')).toBe('1.50 m');
    expect(formatDepth(null, 'm')).toBe('Not set');
    expect(parseDepthInput('5', 'ft', 30)).toBeCloseTo(1.524, 9);
    expect(parseDepthInput('31', 'm', 30)).toBeNull();
    expect(parseDepthInput(' ', 'm', 30)).toBeNull();
  });
});
