import {expect, it} from 'vitest';

import {newRecordId, type RecordKind} from './ids';

it.each(['gps', 'net', 'sh', 'lt'] as RecordKind[])(
  'an id for a %s record is its prefix and 9 base-36 characters',
  (kind) => {
    const id = newRecordId(kind);
    expect(id).toMatch(new RegExp(`^ovi_${kind}_[0-9a-z]{9}$`));
    expect(newRecordId(kind)).not.toBe(id);
  },
);

it('draws its characters from the random source it is given', () => {
  const draws = [0, 0.5, 0.999, 0.1, 0.2, 0.3, 0.4, 0.6, 0.7];
  expect(newRecordId('gps', () => draws.shift() ?? 0)).toBe('ovi_gps_0iz37aelp');
});
