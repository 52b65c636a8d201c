import {describe, expect, it} from 'vitest';

import {nearbyRadiusMiles, nearFriend} from './nearby';

describe('nearby radius', () => {
  it.each([
    // About 10.8 miles to the corner of a 1000 × 800 window at zoom 12 near latitude 45.
    [45, 12, 1000, 800, 25],
    [45, 14, 1000, 800, 5],
    [45, 16, 1000, 800, 1],
    [45, 8, 1000, 800, 50],
    [0, 13, 1000, 800, 10],
  ])('at latitude %d, zoom %d, %d × %d px asks within %d miles', (lat, zoom, w, h, miles) => {
    expect(nearbyRadiusMiles(lat, zoom, w, h)).toBe(miles);
  });

  it('takes a nearby boat within 0.0005° of a friend for that friend', () => {
    const friends = [{lat: 45, lon: -70}];
    expect(nearFriend({lat: 45.0004, lon: -70.0004}, friends)).toBe(true);
    expect(nearFriend({lat: 45.0006, lon: -70}, friends)).toBe(false);
  });
});
