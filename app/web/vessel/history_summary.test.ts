// The one-line summary of a configuration history entry.

import {describe, expect, it} from 'vitest';

import {historySummary} from './history_summary';

const change = {before: 'a', after: 'b'};

describe('historySummary', () => {
  it.each([
    ['keys only', {changed: {lt_unit: change, sh_offline_hub_mins: change}}, 'unit, offline hub mins'],
    [
      'devices added and removed, named or by id',
      {
        changed: {lt_devices: change, lt_tz: change},
        devicesAdded: [{id: 'a', name: 'Bilge'}, {id: 'b'}],
        devicesRemoved: [{id: 'c', name: 'Tank'}],
      },
      'Added: Bilge, b · Removed: Tank · tz',
    ],
    ['a device list changed in place counts as a key', {changed: {lt_devices: change}}, 'devices'],
    ['the location is never named', {changed: {lt_vehicle_location: change, lt_vessel_name: change}}, 'vessel name'],
    ['nothing readable', {changed: 'x'}, ''],
  ])('%s', (_what, entry, line) => {
    expect(historySummary(entry)).toBe(line);
  });
});
