import {describe, expect, it} from 'vitest';

import {bearingText, dangerCard, dangerLabel, LEG_VERDICTS, markDetail, markText, waypointRole} from './texts';

describe('route card and mark texts', () => {
  it('names roles and writes bearings in three digits', () => {
    expect([0, 1, 2, 3].map((i) => waypointRole(i, 4))).toEqual(['departure', 'stop 1', 'stop 2', 'destination']);
    expect([5.4, 45.6, 359.6, -10].map(bearingText)).toEqual(['005°', '046°', '000°', '350°']);
    expect(LEG_VERDICTS.unknown).toBe('Not checked');
  });

  it('words a hazard from a build as land or obstruction', () => {
    expect(markText('hazard', true).chip).toBe('Land or obstruction');
    expect(markText('hazard', false).title).toBe('Charted obstruction');
    expect(markDetail(9, '9 m', 'shallow', '1.2 m')).toBe('');
    expect(markDetail(250, '0.13 nm', 'shallow', '4.0 ft')).toBe(
      'This stretch: about 0.13 nm. Shallowest charted depth: 4.0 ft.',
    );
    expect(markDetail(250, '0.13 nm', 'unknown', null)).toBe('This stretch: about 0.13 nm.');
  });

  it('describes a charted danger by its class, distance, depth and water level', () => {
    expect(dangerLabel('WRECKS', 72.4)).toBe('Wreck · 72 m off route');
    expect(dangerCard('UWTROC', 12, null, 4)).toEqual({
      title: 'Rock charted here',
      body: 'An underwater rock is charted at this spot, 12 m from your route. The chart records no depth over it. It covers and uncovers with the water level. Your route passes close to it — check this spot on an official chart.',
    });
    expect(dangerCard('OBSTRN', 80, '2.1 m', 3).body).toBe(
      'An obstruction is charted at this spot, 80 m from your route. Charted depth over it: 2.1 m. It is always underwater. Your route does not pass within 50 m of it, so the route is not marked.',
    );
  });
});
