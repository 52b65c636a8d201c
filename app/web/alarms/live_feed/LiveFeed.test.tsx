// The live feed and the watch lease as the app shell mounts them, against a fake hub on the
// virtual LAN and the fake cloud: the hub's fix becomes the vessel's position on the anchor view
// (with the member key, fetched again once after a refusal), nothing is asked on the settings
// view, and the lease is asked for, paused on blur and asked again at once on focus.

import {act, render, waitFor} from '@testing-library/react';
import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {onVesselPosition} from '../../base/events';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {hubMemberKeys} from '../../testing/fake_cloud/routes/hub_member_keys';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import type {LanRequest} from '../../testing/virtual_lan';
import {readVesselLocation} from '../../vessel/location';
import {HubLiveFeed} from './HubLiveFeed';
import {latestHeartbeat} from './heartbeat';
import {isLeaseLive} from './lease_loop';
import {WatchLease} from './WatchLease';

let cloud: FakeCloud;
let options: {workerBase: string; getIdToken: () => Promise<string>};

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.documents.seed('vehicles/v1', {allowedUsers: ['ann']});
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem('lt_devices', JSON.stringify([{id: 'hub_1', type: 'hub', hubRole: true}]));
});

const HUB_FIX = {
  fix: {lat: 50.1, lon: -4.2, acc: 6, at: 1_700_000_000_000},
  hb: {at: 1_700_000_000_500, fixValid: true, sig: '0'},
  seq: 7,
};

/** A hub on 127.0.0.1:8722 that knows `knownKey` and answers one fix, then holds every later poll. */
function fakeHub(knownKey: string, reply: unknown = HUB_FIX) {
  const shell = installFakeShell();
  const seen: LanRequest[] = [];
  let answered = false;
  shell.lan.add('127.0.0.1:8722', async (request) => {
    seen.push(request);
    if (!request.path.startsWith('/api/hub/gps/live')) return {status: 404, body: '{"error":"no such route"}'};
    if (request.headers['x-ovik-key'] !== knownKey) return {status: 401, body: '{"error":"a member key is required"}'};
    if (answered) return new Promise(() => {});
    answered = true;
    return {status: 200, body: JSON.stringify(reply)};
  });
  return {shell, seen};
}

describe('the hub’s live position', () => {
  it('becomes the vessel’s position on the anchor view, asked with the member key', async () => {
    const {seen} = fakeHub('hk_ann_v1');
    render(<HubLiveFeed view="anchor" cloud={options} />);
    await waitFor(() =>
      expect(readVesselLocation()).toEqual({lat: 50.1, lon: -4.2, acc: 6, ts: 1_700_000_000_000, src: 'nmea'}),
    );
    expect(seen[0]?.path).toBe('/api/hub/gps/live?wait=25');
    expect(latestHeartbeat()?.at).toBe(1_700_000_000_500);
    // The next poll names the revision it has, for the hub to hold until the next fix.
    await waitFor(() => expect(seen[1]?.path).toBe('/api/hub/gps/live?since=7&wait=25'));
  });

  it('keeps the hub’s verdict with a fix it does not trust, in the event and the record', async () => {
    const handed: unknown[] = [];
    const stop = onVesselPosition((fix) => handed.push(fix));
    fakeHub('hk_ann_v1', {...HUB_FIX, fix: {...HUB_FIX.fix, acc: null, hdop: 6}, unreliable: true});
    render(<HubLiveFeed view="anchor" cloud={options} />);
    const untrusted = {lat: 50.1, lon: -4.2, ts: 1_700_000_000_000, src: 'nmea', unreliable: true};
    await waitFor(() => expect(readVesselLocation()).toEqual(untrusted));
    stop();
    expect(handed).toEqual([untrusted]);
  });

  it('after the hub refuses a stored key, fetches a fresh one once, uses it and keeps it', async () => {
    localStorage.setItem('lt_hub_key_v1', 'stale');
    hubMemberKeys(cloud).set('ann:v1', 'fresh');
    const {seen} = fakeHub('fresh');
    render(<HubLiveFeed view="underway" cloud={options} />);
    await waitFor(() => expect(readVesselLocation()?.lat).toBe(50.1));
    expect(seen.slice(0, 2).map((request) => request.headers['x-ovik-key'])).toEqual(['stale', 'fresh']);
    expect(localStorage.getItem('lt_hub_key_v1')).toBe('fresh');
  });

  it('asks nothing on the settings view, and starts when the anchor view opens', async () => {
    const {seen} = fakeHub('hk_ann_v1');
    const {rerender} = render(<HubLiveFeed view="settings" cloud={options} />);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 200));
    });
    expect(seen).toEqual([]);
    expect(cloud.calls).toEqual([]);
    rerender(<HubLiveFeed view="anchor" cloud={options} />);
    await waitFor(() => expect(seen).toHaveLength(2));
  });

  it('keeps a position newer than the hub’s fix', async () => {
    localStorage.setItem('lt_vehicle_location', JSON.stringify({lat: 1, lon: 2, ts: 1_800_000_000_000, src: 'phone'}));
    const {seen} = fakeHub('hk_ann_v1');
    render(<HubLiveFeed view="anchor" cloud={options} />);
    await waitFor(() => expect(seen.length).toBeGreaterThan(1));
    expect(readVesselLocation()).toEqual({lat: 1, lon: 2, ts: 1_800_000_000_000, src: 'phone'});
  });
});

describe('the watch lease', () => {
  const leaseCalls = () => cloud.calls.filter((call) => call.path === '/api/hub/watch');

  it('is asked for on a live view, not while blurred, and at once on focus a minute later', async () => {
    vi.useFakeTimers({toFake: ['Date']});
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    render(<WatchLease view="anchor" cloud={options} />);
    await waitFor(() => expect(leaseCalls()).toHaveLength(1));
    expect(leaseCalls()[0]?.body).toEqual({vid: 'v1', leaseSec: 120});
    await waitFor(() => expect(isLeaseLive()).toBe(true));
    act(() => void window.dispatchEvent(new Event('blur')));
    vi.setSystemTime(Date.now() + 2 * 60000);
    act(() => void window.dispatchEvent(new Event('pointerdown')));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 100));
    });
    expect(leaseCalls()).toHaveLength(1);
    act(() => void window.dispatchEvent(new Event('focus')));
    await waitFor(() => expect(leaseCalls()).toHaveLength(2));
  });

  it('is not asked for on the settings view or for a vessel without a hub', async () => {
    const {rerender} = render(<WatchLease view="settings" cloud={options} />);
    localStorage.setItem('lt_devices', '[]');
    rerender(<WatchLease view="anchor" cloud={options} />);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 200));
    });
    expect(leaseCalls()).toEqual([]);
  });
});
