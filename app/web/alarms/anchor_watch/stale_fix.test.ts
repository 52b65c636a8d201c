// How long a fix stays current, by the source that brings it: a stream, a source the hub reads, a
// source this device polls at its own interval or its router's; never under half a minute, never
// beyond the watch's ten minutes.

import {describe, expect, it} from 'vitest';

import type {VesselDevice} from '../../vessel/vehicle_manager';
import {currentForMs, isFixCurrent} from './stale_fix';

const source = (fields: Partial<VesselDevice>): VesselDevice => ({id: 's', type: 'gps_source', ...fields});

describe('how long a fix stays current', () => {
  it.each<[string, string, VesselDevice[], number]>([
    ['this device’s location', 'phone', [], 30000],
    ['an NMEA stream this device listens to', 'nmea', [source({gpsSource: 'nmea', gpsMode: 'listen'})], 30000],
    ['an NMEA source the hub reads', 'nmea', [source({gpsSource: 'nmea', gpsViaHub: true})], 180000],
    ['a source polled every 2 minutes (the default)', 'cradlepoint', [source({gpsSource: 'cradlepoint'})], 360000],
    ['a source polled every 30 s', 'peplink', [source({gpsSource: 'peplink', gpsPollSec: 30})], 90000],
    ['a source polled every 15 minutes', 'peplink', [source({gpsSource: 'peplink', gpsPollSec: 900})], 600000],
    [
      'a router of this device that provides position',
      'glinet',
      [{id: 'r', type: 'network_device', netVendor: 'glinet', netProvidesGps: true, netGpsPollSec: 60}],
      180000,
    ],
    [
      'a router the hub manages',
      'cradlepoint',
      [{id: 'r', type: 'network_device', netVendor: 'cradlepoint', netProvidesGps: true, netManagedBy: 'hub'}],
      180000,
    ],
    [
      'the faster of two sources of a kind',
      'nmea',
      [source({gpsSource: 'nmea', gpsViaHub: true}), source({id: 't', gpsSource: 'nmea', gpsMode: 'listen'})],
      30000,
    ],
    ['a kind no source has (taken as a stream)', 'starlink', [], 30000],
    [
      'a switched-off source counts for nothing',
      'nmea',
      [source({gpsSource: 'nmea', gpsViaHub: true, enabled: false})],
      30000,
    ],
  ])('%s: %s for %d ms', (_what, src, devices, ms) => {
    expect(currentForMs(src, devices)).toBe(ms);
  });

  it.each<[number, boolean]>([
    [0, true],
    [30000, true],
    [30001, false],
  ])('a fix of this device %d ms old is current: %s', (age, current) => {
    expect(isFixCurrent({ts: 1_000_000, src: 'phone'}, [], 1_000_000 + age)).toBe(current);
  });

  it('a fix without a time is never current', () => {
    expect(isFixCurrent({ts: 0, src: 'phone'}, [], 1)).toBe(false);
    expect(isFixCurrent(null, [], 1)).toBe(false);
  });
});
