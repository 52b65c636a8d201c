// The three-way merge of a key and of the device list.

import {describe, expect, it} from 'vitest';

import {mergeDeviceLists, mergeKey, sameJson} from './merge';

const list = (...devices: object[]) => JSON.stringify(devices);

describe('one key', () => {
  const cases: [string, string, string, string, string, boolean][] = [
    ['unchanged here: the cloud', 'imperial', 'imperial', 'metric', 'metric', false],
    ['unchanged in the cloud: ours', 'imperial', 'metric', 'imperial', 'metric', false],
    ['the same change on both sides', 'imperial', 'metric', 'metric', 'metric', false],
    ['different changes: the cloud, and a conflict', 'imperial', 'nautical', 'metric', 'metric', true],
  ];
  it.each(cases)('%s', (_name, base, local, cloud, value, conflict) => {
    expect(mergeKey('lt_unit', base, local, cloud)).toEqual({value, conflict});
  });

  it('takes the newer location, the cloud on a tie or when ours is unreadable, never a conflict', () => {
    const at = (ts: unknown) => JSON.stringify({lat: 1, lon: 2, ts});
    expect(mergeKey('lt_vehicle_location', at(1), at(9), at(5))).toEqual({value: at(9), conflict: false});
    expect(mergeKey('lt_vehicle_location', at(1), at(5), at(9))).toEqual({value: at(9), conflict: false});
    expect(mergeKey('lt_vehicle_location', at(1), '{"lat": 3, "lon": 4, "ts": 7}', at(7))).toEqual({
      value: at(7),
      conflict: false,
    });
    expect(mergeKey('lt_vehicle_location', at(1), 'oops', at('x'))).toEqual({value: at('x'), conflict: false});
  });
});

describe('the device list', () => {
  const a = {id: 'a', name: 'Bilge'};
  const b = {id: 'b', name: 'Tank'};
  const c = {id: 'c', name: 'Battery'};

  it('keeps devices added on both sides, the cloud’s first, without a conflict', () => {
    const merged = mergeKey('lt_devices', list(c), list(c, a), list(c, b));
    expect(merged).toEqual({value: list(c, b, a), conflict: false});
  });

  it('keeps a device deleted here whose name the cloud changed', () => {
    const renamed = {...a, name: 'Bilge pump'};
    expect(mergeDeviceLists(list(a, b), list(b), list(renamed, b))).toEqual({value: list(renamed, b), conflict: false});
    // Unchanged in the cloud, it goes.
    expect(mergeDeviceLists(list(a, b), list(b), list(a, b, c))).toEqual({value: list(b, c), conflict: false});
  });

  it('drops a device deleted in the cloud, with a conflict only when it was changed here', () => {
    expect(mergeDeviceLists(list(a, b), list(a, b, c), list(b))).toEqual({value: list(b, c), conflict: false});
    expect(mergeDeviceLists(list(a, b), list({...a, name: 'Sump'}, b, c), list(b, c))).toEqual({
      value: list(b, c),
      conflict: true,
    });
  });

  it('merges one device field by field, the cloud’s value where both changed a field', () => {
    const base = {id: 'a', name: 'Bilge', ip: '10.0.0.2', mode: 'auto'};
    const local = {id: 'a', name: 'Bilge', ip: '10.0.0.3', mode: 'manual', note: 'new'};
    const cloud = {id: 'a', name: 'Bilge pump', ip: '10.0.0.2', mode: 'off'};
    const merged = mergeDeviceLists(list(base), list(local), list(cloud));
    expect(JSON.parse(merged.value)).toEqual([{id: 'a', name: 'Bilge pump', ip: '10.0.0.3', mode: 'off', note: 'new'}]);
    expect(merged.conflict).toBe(true);
    // A field removed here that the cloud kept unchanged is left out.
    expect(mergeDeviceLists(list(base), list({id: 'a', name: 'Bilge', mode: 'auto'}), list(base))).toEqual({
      value: list({id: 'a', name: 'Bilge', mode: 'auto'}),
      conflict: false,
    });
  });

  it('reports the same device added on both sides differently', () => {
    expect(mergeDeviceLists(list(), list({...a, ip: '1'}), list({...a, ip: '2'}))).toEqual({
      value: list({...a, ip: '2'}),
      conflict: true,
    });
  });

  it('keeps the cloud’s text when the result equals its list', () => {
    const cloudText = '[ {"name": "Bilge", "id": "a"} ]';
    expect(mergeDeviceLists(list(), list(a), cloudText)).toEqual({value: cloudText, conflict: false});
  });

  it('takes the cloud’s text with a conflict when a side is not a device list', () => {
    for (const [base, local, cloud] of [
      ['{}', list(a), list(b)],
      [list(a), '[1]', list(b)],
      [list(a), list(a, c), '[{"id": 7}]'],
    ]) {
      expect(mergeDeviceLists(base as string, local as string, cloud as string)).toEqual({
        value: cloud,
        conflict: true,
      });
    }
  });

  it('compares structurally', () => {
    expect(sameJson({a: 1, b: [1, {c: 2}]}, {b: [1, {c: 2}], a: 1, d: undefined})).toBe(true);
    expect(sameJson({a: 1}, {a: '1'})).toBe(false);
    expect(sameJson([1, 2], [2, 1])).toBe(false);
  });
});
