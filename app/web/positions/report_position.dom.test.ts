// Reporting a fix to the fake cloud: with the webhook secret as a sensor event, with this device's
// reporter token, a refused token dropped (and fetched again after a 401), and the token fetch's
// back-off on retryable answers only.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {positionsArea} from '../testing/fake_cloud/routes/positions';
import {FakeCloud} from '../testing/fake_cloud/server';
import {memoryVessel, useFakeCloudForRouters} from '../testing/routers/router_cloud';
import {REPORTER_KEY, registerPositionReporter, reporterToken, reportPosition} from './report_position';

const VID = 'v_boat00001';
const PHONE = 'phone_inst_abcdefabcdef';
const FIX = {lat: -33.856784123, lon: 151.215297891, acc: 7.6};
let cloud: FakeCloud;
let undo: () => void;
let sleeps: number[];
const options = () => ({sleep: async (ms: number) => void sleeps.push(ms)});

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  sleeps = [];
  undo?.();
  undo = useFakeCloudForRouters(cloud, memoryVessel(VID));
});

const fixes = () => positionsArea(cloud).fixes;

describe('reportPosition', () => {
  it('sends a sensor event with the webhook secret, coordinates to 6 decimals and whole metres', async () => {
    positionsArea(cloud).secrets.set(VID, 'whsec-1');
    localStorage.setItem('sh_webhook_secret', 'whsec-1');
    localStorage.setItem('sh_webhook_secret_vid', VID);
    expect(await reportPosition('ovi_gps_abc', FIX, options())).toBe(true);
    expect(fixes()).toEqual([
      {
        road: 'event',
        vid: VID,
        device: 'ovi_gps_abc',
        lat: '-33.856784',
        lon: '151.215298',
        acc: '8',
        event: 'gps.measurement',
      },
    ]);
    // The call log keeps the path only: neither the secret nor the position is written down.
    expect(JSON.stringify(cloud.calls)).not.toContain('whsec-1');
  });

  it('uses the reporter token when the secret is not here, without accuracy when unknown', async () => {
    expect(await registerPositionReporter(VID, PHONE, options())).toBe(true);
    expect(await reportPosition(PHONE, {lat: 1.5, lon: 2.25}, options())).toBe(true);
    expect(fixes()).toEqual([{road: 'reporter', vid: VID, device: PHONE, lat: '1.500000', lon: '2.250000', acc: null}]);
  });

  it('sends an unbounded accuracy as the hub does, so the cloud’s copy is not taken for a precise fix', async () => {
    expect(await registerPositionReporter(VID, PHONE, options())).toBe(true);
    expect(await reportPosition(PHONE, {lat: 1.5, lon: 2.25, unreliable: true}, options())).toBe(true);
    expect(fixes()).toMatchObject([{road: 'reporter', device: PHONE, acc: 'inf'}]);
  });

  it('drops a token refused with 401 and fetches a new one in the background', async () => {
    localStorage.setItem(REPORTER_KEY, JSON.stringify({[`${VID}|${PHONE}`]: 'stale'}));
    let fetched: Promise<void> | undefined;
    const sent = await reportPosition(PHONE, FIX, {
      ...options(),
      onTokenFetch: (pending) => {
        fetched = pending;
      },
    });
    expect(sent).toBe(false);
    await fetched;
    expect(reporterToken(VID, PHONE)).toBe('rt-1');
    expect(await reportPosition(PHONE, FIX, options())).toBe(true);
  });

  it('drops a token refused with 403 and asks for no other', async () => {
    localStorage.setItem(REPORTER_KEY, JSON.stringify({[`${VID}|${PHONE}`]: 'rt-9'}));
    cloud.failNext('GET /api/phone/gps', {status: 403, body: {error: 'revoked'}});
    let fetched = false;
    const onTokenFetch = () => {
      fetched = true;
    };
    expect(await reportPosition(PHONE, FIX, {...options(), onTokenFetch})).toBe(false);
    expect(reporterToken(VID, PHONE)).toBeNull();
    expect(fetched).toBe(false);
  });
});

describe('registering as the position reporter', () => {
  it.each([
    [
      'retries 429 and 5xx, waiting 1.5 s doubling, at most 4 attempts',
      [429, 503, 500, 502],
      [1500, 3000, 6000],
      false,
    ],
    ['stops at once on a refusal that will not change', [403], [], false],
    ['takes the token after a retried 404', [404], [1500], true],
  ])('%s', async (_name, statuses, waits, ok) => {
    for (const status of statuses) cloud.failNext('POST /api/phone/reporter', {status, body: {error: 'no'}});
    expect(await registerPositionReporter(VID, PHONE, options())).toBe(ok);
    expect(sleeps).toEqual(waits);
  });

  it('is only for this device’s own source', async () => {
    expect(await registerPositionReporter(VID, 'ovi_gps_abc', options())).toBe(false);
    expect(cloud.calls).toEqual([]);
  });
});
