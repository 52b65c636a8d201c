// The offer of this device's location registering it as the vessel's position reporter with the
// fake cloud: the request and the token kept, the back-off on a retryable answer, a refusal that
// leaves the holder on, and the demo vessel that never asks; and the anchor screen's check that
// this device can report, with its "Try again".

import {act, fireEvent, render, screen, waitFor} from '@testing-library/react';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {
  canReportPositions,
  REPORTER_KEY,
  reporterToken,
  WEBHOOK_SECRET_KEY,
  WEBHOOK_SECRET_VID_KEY,
} from '../../positions/report_position';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {memoryVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {watchDevicePosition} from '../../vessel/device_position';
import {DEMO_VEHICLE_ID} from '../../vessel/vessel_keys';
import {AnchorWatchScreen} from '../anchor_watch/AnchorWatchScreen';
import {CANNOT_REACH_CLOUD_ALARM, TRY_AGAIN} from '../anchor_watch/texts';
import {addLocationHolder, hasLocationHolder, INSTALL_ID_KEY, LOCATION_HOLDERS_KEY} from './location_holders';
import {ThisDeviceOnNote, UseThisDeviceOffer} from './ThisDevice';

const VID = 'v_boat00001';
const PHONE = 'phone_inst_abcdefabcdef';
const BUTTON = {name: "📱 Use this device's location"};
const EVENTUALLY = {timeout: 10000};
let cloud: FakeCloud;
let undo: () => void;
let sleeps: number[];
const reporter = () => ({sleep: async (ms: number) => void sleeps.push(ms)});

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  sleeps = [];
  undo = useFakeCloudForRouters(cloud, memoryVessel(VID));
  localStorage.setItem('lt_active_vehicle_id', VID);
  localStorage.setItem(INSTALL_ID_KEY, 'inst_abcdefabcdef');
});

// The router vessel and the cloud session it provides go with each test, not into the next file's.
afterEach(() => undo());

const registrations = () => cloud.calls.filter((call) => call.path === '/api/phone/reporter');

describe('using this device’s location', () => {
  it('turns the holder on and registers this device as the reporter, keeping the token', async () => {
    render(<UseThisDeviceOffer holder="anchor" what="for the anchor watch" reporter={reporter()} />);
    fireEvent.click(screen.getByRole('button', BUTTON));
    expect(hasLocationHolder('anchor')).toBe(true);
    await waitFor(() => expect(reporterToken(VID, PHONE)).toBe('rt-1'), EVENTUALLY);
    expect(registrations()).toEqual([
      {method: 'POST', path: '/api/phone/reporter', uid: 'ann', body: {vid: VID, device: PHONE}, status: 200},
    ]);
    expect(sleeps).toEqual([]);
  });

  it('tries again after a retryable answer, waiting 1.5 s, and then keeps the token', async () => {
    cloud.failNext('POST /api/phone/reporter', {status: 503, body: {error: 'busy'}});
    render(<UseThisDeviceOffer holder="zone" what="for Away Mode" reporter={reporter()} />);
    fireEvent.click(screen.getByRole('button', BUTTON));
    await waitFor(() => expect(reporterToken(VID, PHONE)).toBe('rt-1'), EVENTUALLY);
    expect(sleeps).toEqual([1500]);
    expect(registrations().map((call) => call.status)).toEqual([503, 200]);
  });

  it('leaves the holder on when the cloud refuses, with no token kept', async () => {
    cloud.failNext('POST /api/phone/reporter', {status: 403, body: {error: 'not a member'}});
    render(<UseThisDeviceOffer holder="voyage" what="to record this voyage" reporter={reporter()} />);
    fireEvent.click(screen.getByRole('button', BUTTON));
    await waitFor(() => expect(registrations().map((call) => call.status)).toEqual([403]), EVENTUALLY);
    expect(hasLocationHolder('voyage')).toBe(true);
    expect(reporterToken(VID, PHONE)).toBeNull();
    expect(sleeps).toEqual([]);
  });

  it('never registers for the demo vessel', () => {
    localStorage.setItem('lt_active_vehicle_id', DEMO_VEHICLE_ID);
    let asked = false;
    const getIdToken = async () => {
      asked = true;
      return 'token-ann';
    };
    render(<UseThisDeviceOffer holder="anchor" what="for the anchor watch" reporter={{getIdToken}} />);
    fireEvent.click(screen.getByRole('button', BUTTON));
    expect(hasLocationHolder('anchor')).toBe(true);
    // The registration would ask for the ID token before anything else, at once.
    expect(asked).toBe(false);
  });
});

describe('the anchor screen’s check that this device can report', () => {
  beforeEach(() => {
    localStorage.setItem(LOCATION_HOLDERS_KEY, JSON.stringify({vid: VID, holders: ['anchor']}));
  });

  it.each<[string, Record<string, string>]>([
    ['a reporter token', {[REPORTER_KEY]: JSON.stringify({[`${VID}|${PHONE}`]: 'rt-kept'})}],
    ['the vessel’s webhook secret', {[WEBHOOK_SECRET_KEY]: 'whsec-1', [WEBHOOK_SECRET_VID_KEY]: VID}],
  ])('asks nothing of the cloud while this device holds %s', async (_name, stored) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    expect(await canReportPositions(VID, PHONE)).toBe(true);
    expect(registrations()).toEqual([]);
  });

  it('warns when the cloud will not take this device’s positions, and clears on a good try again', async () => {
    cloud.failNext('POST /api/phone/reporter', {status: 403, body: {error: 'not a member'}});
    render(<AnchorWatchScreen onExit={() => {}} />);
    await screen.findByText(CANNOT_REACH_CLOUD_ALARM, {exact: false}, EVENTUALLY);
    fireEvent.click(screen.getByRole('button', {name: TRY_AGAIN}));
    await waitFor(() => expect(screen.queryByText(CANNOT_REACH_CLOUD_ALARM, {exact: false})).toBeNull(), EVENTUALLY);
    expect(reporterToken(VID, PHONE)).toBe('rt-1');
    expect(registrations().map((call) => call.status)).toEqual([403, 200]);
  });
});

describe('this device’s location refused by the browser', () => {
  // The browser's geolocation, answering the watch as the test says.
  let answer: {ok: PositionCallback; fail: PositionErrorCallback} | null = null;
  beforeEach(() => {
    Object.defineProperty(navigator, 'geolocation', {
      configurable: true,
      value: {
        watchPosition: (ok: PositionCallback, fail: PositionErrorCallback) => {
          answer = {ok, fail};
          return 1;
        },
        clearWatch: () => {},
      },
    });
  });
  let stopWatch: (() => void) | undefined;
  afterEach(() => {
    // A fix clears the remembered refusal, so no other test inherits it.
    act(() => answer?.ok({coords: {latitude: 50, longitude: -4, accuracy: 5}, timestamp: 0} as GeolocationPosition));
    stopWatch?.();
    delete (navigator as {geolocation?: unknown}).geolocation;
  });

  it('is never shown as on: the note says it does not reach the vessel and why, and lets it go', () => {
    addLocationHolder('zone');
    stopWatch = watchDevicePosition(
      () => {},
      () => {},
    );
    render(<ThisDeviceOnNote holder="zone" />);
    expect(screen.getByText("📱 This device's location is on for this vessel.")).toBeTruthy();
    act(() => answer?.fail({code: 1, message: ''} as GeolocationPositionError));
    expect(screen.queryByText(/is on for this vessel/)).toBeNull();
    expect(screen.getByRole('alert').textContent).toContain(
      "📱 This device's location is not reaching this vessel: Location permission denied — allow it in system settings.",
    );
    fireEvent.click(screen.getByRole('button', {name: 'Stop using it'}));
    expect(hasLocationHolder('zone')).toBe(false);
  });
});
