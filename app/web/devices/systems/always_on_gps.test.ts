// Which always-on GPS sources the position card warns of: sources read from an enabled router,
// judged by that router's fix flag, warned of while some have none and at most one has one.

import {describe, expect, it} from 'vitest';

import type {VesselDevice} from '../../vessel/vehicle_manager';
import {alwaysOnCheck, alwaysOnSources} from './always_on_gps';

const router = (id: string, extra: Partial<VesselDevice> = {}): VesselDevice => ({
  id,
  type: 'network_device',
  ...extra,
});
const source = (id: string, routerId: string, extra: Partial<VesselDevice> = {}): VesselDevice => ({
  id,
  type: 'gps_source',
  name: `GPS ${id}`,
  gpsRouterId: routerId,
  ...extra,
});

describe('the always-on sources', () => {
  it('are the enabled sources attached to an enabled router of the vessel', () => {
    const devices = [
      router('r1'),
      router('r2', {enabled: false}),
      source('a', 'r1'),
      source('b', 'r2'),
      source('c', 'r1', {enabled: false}),
      source('d', 'gone'),
      {id: 'e', type: 'gps_source', gpsSource: 'nmea'},
    ];
    expect(alwaysOnSources(devices).map(({source: s}) => s.id)).toEqual(['a']);
  });
});

describe('the warning', () => {
  const devices = [router('r1'), router('r2'), router('r3'), source('a', 'r1'), source('b', 'r2'), source('c', 'r3')];
  const sources = alwaysOnSources(devices);
  it.each<[string, Record<string, unknown>, string | null, string[]]>([
    [
      'none has a fix',
      {r1: '0', r2: 0, r3: false},
      'No always-on GPS source has a fix.',
      ['GPS a: Router up, no GPS fix', 'GPS b: Router up, no GPS fix', 'GPS c: Router up, no GPS fix'],
    ],
    [
      'only one has',
      {r1: '1', r2: '0', r3: '0'},
      'Only one always-on GPS source has a fix.',
      ['GPS b: Router up, no GPS fix', 'GPS c: Router up, no GPS fix'],
    ],
    [
      'one has, one not heard yet, one has none',
      {r1: '1', r3: '0'},
      'Only one always-on GPS source has a fix.',
      ['GPS c: Router up, no GPS fix'],
    ],
    ['two have', {r1: '1', r2: '1', r3: '0'}, null, []],
    ['all have', {r1: '1', r2: '1', r3: '1'}, null, []],
    ['one has and none is known to lack one', {r1: '1'}, null, []],
    ['nothing heard yet', {}, null, []],
  ])('when %s', (_name, fixes, headline, lines) => {
    expect(alwaysOnCheck(sources, (id) => fixes[id])).toEqual({headline, lines});
  });
});
