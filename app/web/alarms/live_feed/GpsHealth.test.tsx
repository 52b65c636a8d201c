// The cloud's side of the watch's feed: the health records of the sources the hub reads become the
// latest heartbeat while the anchor watch is armed; and the watch lease's answers as the cloud
// gives them.

import {render, waitFor} from '@testing-library/react';
import type {ReactNode} from 'react';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {FeedProvider} from '../../cloud/feed/FeedProvider';
import {requestWatchLease} from '../../hub/hub_watch';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {Reply} from '../../testing/fake_cloud/reply';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {saveAnchorConfig} from '../anchor_watch/anchor_config';
import {GpsHealthWatcher} from './GpsHealthWatcher';
import {clearLatestHeartbeat, latestHeartbeat} from './heartbeat';

let cloud: FakeCloud;
const getIdToken = async () => ACCOUNTS.ann.idToken;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  clearLatestHeartbeat();
  cloud.documents.seed('vehicles/v1', {allowedUsers: ['ann']});
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem(
    'lt_devices',
    JSON.stringify([
      {id: 'ovi_gps_hub', type: 'gps_source', gpsSource: 'nmea', gpsViaHub: true},
      {id: 'ovi_gps_local', type: 'gps_source', gpsSource: 'nmea'},
    ]),
  );
});

const wrapper = ({children}: {children: ReactNode}) => (
  <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken}>
    {children}
  </FeedProvider>
);

describe('the health records', () => {
  it('become the latest heartbeat while the anchor watch is armed, for sources the hub reads', async () => {
    cloud.documents.seed('vehicles/v1/gpsHealth/ovi_gps_local', {at: 9, sig: '1', fixValid: true});
    cloud.documents.seed('vehicles/v1/gpsHealth/ovi_gps_hub', {at: 5, sig: '1000', fixValid: true, sats: 9});
    saveAnchorConfig({lat: 50, lon: -4, radiusM: 30, armedTs: 1000, src: 'nmea'});
    render(<GpsHealthWatcher />, {wrapper});
    await waitFor(() =>
      expect(latestHeartbeat()).toEqual({at: 5, sig: '1000', fixValid: true, unreliable: false, sats: 9}),
    );
    cloud.documents.write('vehicles/v1/gpsHealth/ovi_gps_hub', {at: 6, sig: '1000', fixValid: false});
    await waitFor(() => expect(latestHeartbeat()?.unreliable).toBe(true));
  });

  it('are not followed without an armed watch', async () => {
    cloud.documents.seed('vehicles/v1/gpsHealth/ovi_gps_hub', {at: 5, sig: '1000', fixValid: true});
    render(<GpsHealthWatcher />, {wrapper});
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(latestHeartbeat()).toBeNull();
  });
});

describe('the watch lease', () => {
  const ask = (vid: string | null = 'v1') => requestWatchLease({vid}, {workerBase: cloud.origin, getIdToken});

  it.each([
    [new Reply(404, {error: 'no such route'}), {ok: false, reason: 'unsupported'}],
    [new Reply(429, {error: 'slow down'}), {ok: false, reason: 'backstop'}],
    [new Reply(500, {error: 'oops'}), {ok: false, reason: 'error'}],
    [{disabled: true}, {ok: false, reason: 'disabled'}],
    [
      {ok: true, leaseUntil: 'soon'},
      {ok: true, leaseUntil: 0},
    ],
    [
      {ok: true, leaseUntil: 777},
      {ok: true, leaseUntil: 777},
    ],
  ])('answered %o reads %o', async (answer, read) => {
    cloud.override('POST /api/hub/watch', () => answer);
    expect(await ask()).toEqual(read);
  });

  it('asks nothing for the demo vessel, without a vessel or signed out', async () => {
    expect(await ask('demo-vehicle')).toEqual({ok: false, reason: 'disabled'});
    expect(await ask(null)).toEqual({ok: false, reason: 'disabled'});
    expect(await requestWatchLease({vid: 'v1'}, {workerBase: cloud.origin, getIdToken: async () => null})).toEqual({
      ok: false,
      reason: 'signed-out',
    });
    expect(cloud.calls).toEqual([]);
  });
});
