// Sources read by the hub or a router's agent, followed through their cloud documents: which fix
// becomes the vessel's location while the anchor watch, the security zone or nothing is armed.

import {beforeEach, describe, expect, it} from 'vitest';

import type {JsonRecord} from '../base/json';
import type {DocumentSnapshot} from '../cloud/snapshots';
import type {VesselDevice} from '../routers/vessel_access';
import {readVesselLocation, writeVesselLocation} from '../vessel/location';
import {type ArmedWatch, cloudFixOf, startCloudGpsSources} from './cloud_sources';

const NOW = 1_800_000_000_000;
const MIN = 60000;

const devices: VesselDevice[] = [
  {id: 'ovi_gps_prim00001', type: 'gps_source', gpsSource: 'cradlepoint', gpsViaHub: true, gpsPrimary: true},
  {id: 'ovi_net_agent0001', type: 'network_device', netVendor: 'glinet', netAgentEnrolled: true},
  {id: 'ovi_gps_local0001', type: 'gps_source', gpsSource: 'nmea'},
];

let listeners: Map<string, (snapshot: DocumentSnapshot) => void>;

const start = (armed: ArmedWatch) =>
  startCloudGpsSources({
    devices: () => devices,
    vesselId: () => 'v_boat00001',
    armed: () => armed,
    now: () => NOW,
    subscribe: (path, next) => {
      listeners.set(path, next);
      return () => listeners.delete(path);
    },
  });

const deliver = (id: string, data: JsonRecord) =>
  listeners.get(`vehicles/v_boat00001/sensorState/${id}`)?.({exists: () => true, data: () => data} as DocumentSnapshot);

beforeEach(() => {
  listeners = new Map();
});

describe('cloud-read position sources', () => {
  it('follows the hub-read sources and enrolled routers only', () => {
    const stop = start('none');
    expect([...listeners.keys()]).toEqual([
      'vehicles/v_boat00001/sensorState/ovi_gps_prim00001',
      'vehicles/v_boat00001/sensorState/ovi_net_agent0001',
    ]);
    stop();
    expect(listeners.size).toBe(0);
  });

  it.each([
    ['the anchor watch: a 30-minute-old primary loses to a newer fix', 'anchor' as const, 2.5],
    ['the security zone: the primary is fresh enough', 'zone' as const, 1.5],
    ['nothing armed: the primary is fresh enough', 'none' as const, 1.5],
  ])('%s', (_name, armed, lat) => {
    const stop = start(armed);
    deliver('ovi_gps_prim00001', {extra: {lat: 1.5, lon: 1, at: NOW - 30 * MIN}});
    deliver('ovi_net_agent0001', {lat: '2.5', lon: '1', ts: NOW - 5 * MIN});
    expect(readVesselLocation()?.lat).toBe(lat);
    stop();
  });

  it('never replaces a newer location', () => {
    writeVesselLocation({lat: 9, lon: 9, ts: NOW - MIN, src: 'phone'});
    const stop = start('none');
    deliver('ovi_net_agent0001', {lat: 2.5, lon: 1, ts: NOW - 5 * MIN});
    expect(readVesselLocation()).toMatchObject({lat: 9, src: 'phone'});
    stop();
  });

  it.each([
    [{extra: {lat: 1, lon: 2, acc: 4, at: 5}}, {lat: 1, lon: 2, acc: 4, at: 5}],
    [
      {lat: 1, lon: 2, updatedAt: 7},
      {lat: 1, lon: 2, at: 7},
    ],
    // An accuracy that is not finite, as the hub writes one: the fix keeps that it cannot be trusted.
    [{extra: {lat: 1, lon: 2, acc: 'inf', at: 5}}, {lat: 1, lon: 2, unreliable: true, at: 5}],
    [
      {lat: 1, lon: 2, acc: '-1', at: 5},
      {lat: 1, lon: 2, at: 5},
    ],
    [{lat: 0, lon: 0, at: 7}, null],
    [{lat: 91, lon: 2, at: 7}, null],
    [{lat: 1, lon: 2}, null],
  ])('reads %j', (doc, fix) => {
    expect(cloudFixOf(doc)).toEqual(fix);
  });
});
