// Trips and voyages against the fake cloud: the trip track and the voyage's own spacing, the
// voyage's start (its id, the refusal of a watching member, a failure kept local), chunks written
// about once a minute and at 500 fixes, a failed completed chunk sent again, the finish through
// the same queue with the cloud's fixes read last, the history and its deletion.

import {afterAll, beforeAll, beforeEach, describe, expect, it, onTestFinished} from 'vitest';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {routes, voyageChunks} from '../../testing/fake_cloud/routes/voyages';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {writeVesselLocation} from '../../vessel/location';
import {recordTripTrack, startVoyageFixRecorder} from './trip_recorders';
import {appendTripTrack, readTripTrack, saveUnderwayTrip} from './trip_store';
import {deleteVoyage, listVoyages} from './voyage_api';
import {finishVoyage, readActiveVoyage, startVoyage} from './voyage_recording';

let cloud: FakeCloud;
let options: CloudCallOptions;
const T0 = 1_750_000_000_000;
const M_PER_DEG = (6371000 * Math.PI) / 180;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.documents.seed('vehicles/v1', {owner: 'ann', allowedUsers: ['ann']});
  localStorage.setItem('lt_active_vehicle_id', 'v1');
});

const at = (ts: number, metres = 0, src: 'nmea' | 'manual' = 'nmea') =>
  writeVesselLocation({lat: 50 + metres / M_PER_DEG, lon: -4, ts, src});
const chunkCalls = () =>
  cloud.calls
    .filter((call) => call.path === '/api/voyages/chunk')
    .map((call) => {
      const body = call.body as {n: number; fixes: number[]};
      return {n: body.n, fixes: body.fixes.length / 3, status: call.status};
    });
const storedChunks = () => voyageChunks(cloud).get(`v1/${readActiveVoyage()?.id}`);

describe('the trip track', () => {
  const trip = {vid: 'v1', startedAt: T0, name: '', voyageId: null};

  it('takes live fixes of the trip’s vessel, not a manual pin, not an old or repeated fix', () => {
    saveUnderwayTrip(trip);
    at(T0 + 1000);
    recordTripTrack();
    at(T0 + 1000, 5);
    recordTripTrack();
    at(T0 + 3000, 10, 'manual');
    recordTripTrack();
    expect(readTripTrack(trip)).toEqual([[T0 + 1000, 50, -4]]);
    expect(appendTripTrack(trip, {ts: T0 - 60001, lat: 1, lon: 1})).toBe(false);
    localStorage.setItem('lt_active_vehicle_id', 'v2');
    at(T0 + 5000);
    recordTripTrack();
    expect(readTripTrack(trip)).toHaveLength(1);
  });
});

describe('recording a voyage', () => {
  it('starts with an id of its start time and a summary of zeros at the current position', async () => {
    at(T0);
    const {state, error} = await startVoyage('v1', '  Harbour run ', T0, options);
    expect(error).toBe('');
    expect(state?.id).toMatch(/^1750000000000_[a-z0-9]{6}$/);
    expect(cloud.calls.at(-1)).toMatchObject({
      path: '/api/voyages/create',
      status: 200,
      body: {vid: 'v1', id: state?.id, name: 'Harbour run', endedAt: null, fixCount: 0, startLat: 50, endLon: -4},
    });
  });

  it('is given up when the cloud refuses a watching member', async () => {
    cloud.documents.seed('vehicles/v1', {owner: 'bob', members: {ann: {role: 'monitor'}}});
    const {state, error} = await startVoyage('v1', '', T0, options);
    expect(state).toBeNull();
    expect(error).toBe('Watching members cannot record voyages on this vessel.');
    expect(readActiveVoyage()).toBeNull();
  });

  it('goes on locally when the cloud cannot be reached', async () => {
    cloud.failNext('POST /api/voyages/create', {status: 503, body: {code: 'unavailable', error: 'Try later.'}});
    const {state, error} = await startVoyage('v1', '', T0, options);
    expect(state).not.toBeNull();
    expect(error).toBe('Try later.');
    expect(readActiveVoyage()?.id).toBe(state?.id);
  });

  it('writes the open chunk about once a minute, skipping fixes under 3 s apart', async () => {
    let now = T0;
    await startVoyage('v1', '', now, options);
    const stop = startVoyageFixRecorder({clock: () => now, cloud: options});
    for (let s = 0; s <= 130; s += 2) {
      now = T0 + s * 1000;
      at(now);
    }
    stop();
    // The first fix and then one every 4 s: 2 s apart is too close.
    const state = readActiveVoyage();
    expect(state?.chunkFixes.map((fix) => (fix.ts - T0) / 1000).slice(0, 3)).toEqual([0, 4, 8]);
    await expect.poll(chunkCalls).toEqual([
      {n: 0, fixes: 1, status: 200},
      {n: 0, fixes: 16, status: 200},
      {n: 0, fixes: 31, status: 200},
    ]);
  });

  it('sends a completed chunk again after its write failed, and before finishing', async () => {
    // The recorder's clock stays put while the fixes come, so that only the full chunk is written.
    let now = T0;
    await startVoyage('v1', 'Long', now, options);
    const stop = startVoyageFixRecorder({clock: () => now, cloud: options});
    at(T0);
    await expect.poll(chunkCalls).toHaveLength(1);
    cloud.failNext('PUT /api/voyages/chunk', {status: 500, body: {code: 'internal', error: 'Oops.'}});
    for (let i = 1; i < 500; i++) at(T0 + i * 3000);
    await expect.poll(chunkCalls).toEqual([
      {n: 0, fixes: 1, status: 200},
      {n: 0, fixes: 500, status: 500},
    ]);
    expect(readActiveVoyage()).toMatchObject({chunkIndex: 1, priorFixCount: 500, unsent: [{n: 0}]});
    // A minute later the next fix sends the unsent chunk 0 first, then the open chunk 1.
    now = T0 + 60000;
    at(T0 + 500 * 3000);
    stop();
    await expect
      .poll(() => chunkCalls().slice(2))
      .toEqual([
        {n: 0, fixes: 500, status: 200},
        {n: 1, fixes: 1, status: 200},
      ]);
    expect(storedChunks()?.get(0)).toHaveLength(1500);
    await expect.poll(() => readActiveVoyage()?.unsent).toEqual([]);
    const state = readActiveVoyage();
    if (!state) throw new Error('no recording');
    await finishVoyage(state, 'v1', now, options);
    const summary = (await listVoyages('v1', options))[0];
    expect(summary).toMatchObject({id: state.id, name: 'Long', fixCount: 501, chunkCount: 2, endedAt: now});
    // The fixes were read only after the last chunk was written.
    const paths = cloud.calls.map((call) => call.path);
    const read = paths.findIndex((path) => path.startsWith('/api/voyages/fixes'));
    expect(paths.slice(read + 1)).not.toContain('/api/voyages/chunk');
    expect(readActiveVoyage()).toBeNull();
  });

  it('keeps a completed chunk unsent when an earlier, shorter write of it is answered after it filled up', async () => {
    // The open chunk's first write is held at the cloud until the chunk has filled up behind it.
    const chunkRoute = routes.find((route) => route.method === 'PUT' && route.path === '/api/voyages/chunk');
    if (!chunkRoute) throw new Error('no chunk route');
    let arrived = () => {};
    const reached = new Promise<void>((resolve) => {
      arrived = resolve;
    });
    let release = () => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    cloud.override('PUT /api/voyages/chunk', async (request, fake) => {
      arrived();
      await held;
      return chunkRoute.handle(request, fake);
    });
    await startVoyage('v1', '', T0, options);
    const stop = startVoyageFixRecorder({clock: () => T0, cloud: options});
    onTestFinished(stop);
    at(T0);
    await reached;
    for (let i = 1; i < 500; i++) at(T0 + i * 3000);
    cloud.failNext('PUT /api/voyages/chunk', {status: 500, body: {code: 'internal', error: 'Oops.'}});
    release();
    await expect.poll(chunkCalls).toEqual([
      {n: 0, fixes: 1, status: 200},
      {n: 0, fixes: 500, status: 500},
    ]);
    // The one-fix write confirmed only itself: the full chunk still waits to be sent again.
    const state = readActiveVoyage();
    expect(state).toMatchObject({chunkIndex: 1, priorFixCount: 500, unsent: [{n: 0}]});
    expect(state?.unsent[0]?.fixes).toHaveLength(500);
  });

  it('keeps the recording when the last chunk cannot be written', async () => {
    at(T0);
    const {state} = await startVoyage('v1', '', T0, options);
    const stop = startVoyageFixRecorder({clock: () => T0 + 1000, cloud: options});
    at(T0 + 5000);
    stop();
    await expect.poll(chunkCalls).toHaveLength(1);
    cloud.failNext('PUT /api/voyages/chunk', {status: 500, body: {code: 'internal', error: 'Oops.'}});
    const recording = readActiveVoyage();
    if (!recording || !state) throw new Error('no recording');
    await expect(finishVoyage(recording, 'v1', T0 + 9000, options)).rejects.toThrow('Oops.');
    expect(readActiveVoyage()?.id).toBe(state.id);
    expect(cloud.calls.some((call) => call.path.startsWith('/api/voyages/fixes'))).toBe(false);
  });
});

describe('the history', () => {
  it('lists valid voyages newest first and deletes one', async () => {
    const seed = (id: string) => cloud.documents.seed(`vehicles/v1/voyages/${id}`, {name: id, startedAt: 1});
    seed('1700000000000_aaaaaa');
    seed('1710000000000_bbbbbb');
    seed('not-a-voyage');
    expect((await listVoyages('v1', options)).map((voyage) => voyage.id)).toEqual([
      '1710000000000_bbbbbb',
      '1700000000000_aaaaaa',
    ]);
    await deleteVoyage('v1', '1710000000000_bbbbbb', options);
    expect(cloud.calls.at(-1)).toMatchObject({
      path: '/api/voyages/delete',
      body: {vid: 'v1', id: '1710000000000_bbbbbb'},
    });
    expect((await listVoyages('v1', options)).map((voyage) => voyage.id)).toEqual(['1700000000000_aaaaaa']);
  });

  it('asks nothing without a valid id', async () => {
    await deleteVoyage('v1', 'bad', options);
    expect(cloud.calls).toEqual([]);
  });
});
