// Which sections the dashboard's strip shows.

import {describe, expect, it} from 'vitest';

import {readSectionChoices, visibleSections} from './systems_sections';
import type {VesselDevice} from './vehicle_manager';

const valve = {id: 'v1', type: 'linktap_valve'};
const flood = {id: 's1', type: 'shelly_sensor', role: 'Flood Sensor'};
const battery = {id: 's2', type: 'shelly_sensor', role: 'Low Power Sensor'};
const router = {id: 'n1', type: 'network_device'};

describe('visibleSections', () => {
  it.each<[string, VesselDevice[], string, string[]]>([
    ['no sensors', [], '{}', ['dashboard', 'location', 'presence']],
    [
      'a device of each kind',
      [valve, flood, battery, router, {id: 'e', type: 'shelly_sensor', role: 'Environmental Sensor'}],
      '{}',
      ['dashboard', 'water', 'power', 'flood', 'environment', 'location', 'presence', 'connectivity'],
    ],
    ['a disabled valve', [{...valve, enabled: false}], '{}', ['dashboard', 'location', 'presence']],
    [
      'the user’s choice over the devices',
      [flood],
      JSON.stringify({v_a: {flood: 'hidden', power: 'shown', location: 'hidden', dashboard: 'hidden'}}),
      ['dashboard', 'power', 'presence'],
    ],
    ['another vessel’s choice', [], JSON.stringify({v_b: {power: 'shown'}}), ['dashboard', 'location', 'presence']],
    ['unreadable choices', [], '{', ['dashboard', 'location', 'presence']],
  ])('%s', (_what, devices, stored, shown) => {
    expect(visibleSections(devices, readSectionChoices(stored, 'v_a'), 'dashboard')).toEqual(shown);
  });

  it('keeps the section being viewed', () => {
    expect(visibleSections([], {}, 'connectivity')).toEqual(['dashboard', 'location', 'presence', 'connectivity']);
  });
});
