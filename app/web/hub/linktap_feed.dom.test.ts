// The page's one standing request to the hub on the virtual LAN: the floods and closes the hub
// holds, heard as soon as they change; a hub that stops answering is silent once the freshness
// limit runs out (on the clock, however the request fails), and heard again when it answers; a
// vessel without a hub asks nothing.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {hubLanAnswer} from '../routers/connectivity/hub_lan';
import {hub, layHubOnLan, shell, VID} from '../testing/hub_on_lan';
import {type LinkTapFeed, linkTapFeed, readCloses, readFloods, subscribeLinkTapFeed} from './linktap_feed';

layHubOnLan({storedKey: 'k-ann'});

const HUB_DEVICE = {id: 'hub_fake0001', type: 'network_device', name: 'Nav hub', hubRole: true};
let stop: () => void = () => {};

beforeEach(() => {
  localStorage.setItem('lt_active_vehicle_id', VID);
  localStorage.setItem('lt_devices', JSON.stringify([HUB_DEVICE]));
  hub.capabilities.push('linktap');
});
afterEach(() => stop());

/** Follows the feed until it satisfies `wanted`. */
function until(wanted: (feed: LinkTapFeed) => boolean): Promise<LinkTapFeed> {
  return new Promise((resolve) => {
    const check = () => {
      if (wanted(linkTapFeed())) resolve(linkTapFeed());
    };
    const unfollow = subscribeLinkTapFeed(check);
    const previous = stop;
    stop = () => {
      unfollow();
      previous();
    };
    check();
  });
}

describe('what the hub holds', () => {
  it('reads its floods and closes, keeping what a page can judge by and dropping the rest', () => {
    expect(
      readFloods([
        {
          id: 'fl_1',
          sensor: ' shellyflood-a1 ',
          event: 'flood.alarm',
          sinceMs: 5,
          lastMs: 9,
          reports: 3,
          state: 'active',
        },
        {id: 'fl_2', sensor: 'b', event: 'flood.alarm', sinceMs: 1, state: 'cleared', clearedMs: 4},
        {id: 'fl_3', sensor: '', sinceMs: 1},
        {id: 'fl_4', sensor: 'c'},
        'x',
      ]),
    ).toEqual([
      {
        id: 'fl_1',
        sensor: 'shellyflood-a1',
        event: 'flood.alarm',
        sinceMs: 5,
        lastMs: 9,
        reports: 3,
        state: 'active',
        clearedMs: null,
      },
      {
        id: 'fl_2',
        sensor: 'b',
        event: 'flood.alarm',
        sinceMs: 1,
        lastMs: 1,
        reports: 1,
        state: 'cleared',
        clearedMs: 4,
      },
    ]);
    expect(
      readCloses([
        {
          devId: 'D1',
          kind: 'flood',
          alarmId: 'fl_1',
          state: 'retrying',
          attempts: 2,
          firstMs: 5,
          lastMs: 7,
          nextTryMs: 20,
          lastError: 'ret 9',
        },
        {devId: 'D2', kind: 'flood', state: 'lost'},
        {state: 'asked'},
      ]),
    ).toEqual([
      {
        devId: 'D1',
        kind: 'flood',
        alarmId: 'fl_1',
        state: 'retrying',
        attempts: 2,
        firstMs: 5,
        lastMs: 7,
        nextTryMs: 20,
        lastError: 'ret 9',
        doneMs: null,
      },
    ]);
  });
});

describe('the standing request', () => {
  it('hears a flood and a close as soon as the hub holds them, on the request it keeps open', async () => {
    hub.valves = [{devId: 'D1', watering: '1'}];
    const first = await until((feed) => feed.answering);
    expect(first.floods).toEqual([]);
    expect(hubLanAnswer()).toMatchObject({vid: VID, answering: true, silentSince: null});
    // The next request is held open by the hub: the flood comes on it.
    await vi.waitFor(() => expect(shell.lan.requests.filter((r) => r.path.includes('since='))).not.toHaveLength(0));
    hub.reportFlood('shellyflood-A1', 1_700_000_000_000);
    hub.setClose('D1', {
      kind: 'flood',
      alarmId: 'fl_0000000000000001',
      state: 'retrying',
      attempts: 2,
      lastError: 'ret 9',
    });
    const flooded = await until((feed) => feed.closes.length === 1);
    expect(flooded.floods).toMatchObject([{sensor: 'shellyflood-A1', state: 'active', sinceMs: 1_700_000_000_000}]);
    expect(flooded.closes).toMatchObject([{devId: 'D1', state: 'retrying', attempts: 2, lastError: 'ret 9'}]);
  });

  it('calls a hub silent once the freshness limit runs out, and heard again when it answers', async () => {
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout', 'Date']});
    void until(() => false);
    await vi.waitFor(() => expect(linkTapFeed().answering).toBe(true));
    // The hub goes: the request it holds still answers (unchanged, at the end of its wait); none after.
    shell.lan.remove('127.0.0.1:8722');
    await vi.advanceTimersByTimeAsync(16000);
    const heardAt = linkTapFeed().heardAt as number;
    await vi.advanceTimersByTimeAsync(heardAt + 19000 - Date.now());
    expect(linkTapFeed()).toMatchObject({answering: true, heardAt});
    expect(linkTapFeed().failure).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1500);
    expect(linkTapFeed()).toMatchObject({answering: false, heardAt});
    expect(hubLanAnswer()).toMatchObject({answering: false, silentSince: heardAt});
    // Back: heard at the next try, at most 10 s on.
    shell.lan.add('127.0.0.1:8722', hub.device);
    await vi.advanceTimersByTimeAsync(11000);
    expect(linkTapFeed()).toMatchObject({answering: true, failure: null});
    expect(hubLanAnswer().silentSince).toBeNull();
  });

  it('asks nothing of a vessel that has no hub', async () => {
    localStorage.setItem('lt_devices', JSON.stringify([]));
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout', 'Date']});
    void until(() => false);
    await vi.advanceTimersByTimeAsync(30000);
    expect(shell.lan.requests).toEqual([]);
    expect(linkTapFeed().heardAt).toBeNull();
  });
});
