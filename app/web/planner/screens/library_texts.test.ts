import {describe, expect, it} from 'vitest';

import {
  canAddStop,
  deleteRouteQuestion,
  missingRoutesText,
  overRoutes,
  stopsText,
  unreadableText,
} from './library_texts';

describe('library sentences', () => {
  it('counts what could not be read', () => {
    const cases: [number, number, string][] = [
      [0, 0, ''],
      [1, 0, '1 saved route could not be read and is not shown. Nothing else was changed.'],
      [0, 2, '2 saved trips could not be read and are not shown. Nothing else was changed.'],
      [1, 1, '1 saved route and 1 saved trip could not be read and are not shown. Nothing else was changed.'],
    ];
    for (const [routes, trips, text] of cases) expect(unreadableText(routes, trips)).toBe(text);
  });

  it('stops at ten stops', () => {
    expect([9, 10].map(canAddStop)).toEqual([true, false]);
    expect([0, 1, 3].map(stopsText)).toEqual(['', ' · 1 stop', ' · 3 stops']);
  });

  it('says what deleting a route does to trips and what a trip misses', () => {
    expect(deleteRouteQuestion('Bay run', 1)).toBe(
      'Delete “Bay run”? This cannot be undone. It is a leg of 1 trip, which will be left with a gap.',
    );
    expect(deleteRouteQuestion('Bay run', 0)).toBe('Delete “Bay run”? This cannot be undone.');
    expect(missingRoutesText(1)).toMatch(/^1 route in this trip has been deleted\./);
    expect(missingRoutesText(2)).toMatch(/^2 routes in this trip have been deleted\./);
    expect([1, 3].map(overRoutes)).toEqual(['over 1 route', 'over 3 routes']);
  });
});
