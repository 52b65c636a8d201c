// The vessel list over the real feed: the feed provider against the fake cloud, through jsdom's
// websocket and the event stream, with the feed's back-off on a clock the test moves.

import {act, renderHook, waitFor} from '@testing-library/react';
import type {ReactNode} from 'react';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {FeedProvider, useFeed} from '../cloud/feed/FeedProvider';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {ManualClock} from '../testing/manual_clock';
import {useVesselList} from './vessel_list';

let cloud: FakeCloud;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => cloud.reset());

const getIdToken = async () => ACCOUNTS.ann.idToken;

function mount(clock = new ManualClock()) {
  const page = {uid: 'ann' as string | null};
  const wrapper = ({children}: {children: ReactNode}) => (
    <FeedProvider uid={page.uid} apiBase={cloud.origin} getIdToken={getIdToken} clock={clock}>
      {children}
    </FeedProvider>
  );
  const hook = renderHook(() => ({feed: useFeed(), vessels: useVesselList(page.uid)}), {wrapper});
  const names = () => hook.result.current.vessels.list.vessels.map((v) => v.data()?.name);
  return {...hook, page, clock, names};
}

const vessel = (name: string, users = ['ann']) => ({name, allowedUsers: users});
const feedKeys = () => Object.keys(localStorage).filter((key) => key.startsWith('sw.feed.v1.'));

describe('the vessel list', () => {
  it('shows a vessel added in the cloud without a reload', async () => {
    cloud.documents.seed('vehicles/v1', vessel('Sea Owl'));
    cloud.documents.seed('vehicles/v2', vessel('Tern', ['bob']));
    const {result, names} = mount();
    expect(result.current.vessels.list.status).toBe('loading');
    await waitFor(() => expect(result.current.vessels.list.status).toBe('loaded'));
    expect(names()).toEqual(['Sea Owl']);
    await waitFor(() => expect(result.current.feed.status).toBe('ready'));
    // Another device adds a vessel for ann.
    act(() => cloud.documents.write('vehicles/v9', vessel('Zephyr')));
    await waitFor(() => expect(names()).toEqual(['Sea Owl', 'Zephyr']));
  });

  it('after a reload with the feed down shows the cached list at once', async () => {
    cloud.documents.seed('vehicles/v1', vessel('Sea Owl'));
    const first = mount();
    await waitFor(() => expect(first.result.current.feed.status).toBe('ready'));
    await waitFor(() => expect(first.names()).toEqual(['Sea Owl']));
    // Closing the page writes what is due to the cache.
    first.unmount();
    expect(feedKeys()).toEqual(expect.arrayContaining(['sw.feed.v1.ann.user']));
    await cloud.feed.until(() => cloud.feed.openSessions().length === 0);

    cloud.feed.refuseUpgrades(100);
    const again = mount();
    expect(again.result.current.vessels.list.status).toBe('loaded');
    expect(again.names()).toEqual(['Sea Owl']);
    expect(cloud.feed.sessions).toHaveLength(1);
    again.unmount();
  });

  it('after three refused upgrades takes the event stream, gets live changes there, and stays on it', async () => {
    cloud.documents.seed('vehicles/v1', vessel('Sea Owl'));
    cloud.feed.refuseUpgrades(3);
    const {result, clock, names, unmount} = mount();
    for (let refused = 1; refused <= 3; refused++) {
      await waitFor(() => expect(result.current.feed.status).toBe('backoff'));
      act(() => clock.advance(30000));
    }
    await waitFor(() => expect(result.current.feed.status).toBe('ready'));
    expect(cloud.feed.openSessions().map((s) => s.via)).toEqual(['event-stream']);
    await waitFor(() => expect(names()).toEqual(['Sea Owl']));
    act(() => cloud.documents.write('vehicles/v2', vessel('Auk')));
    await waitFor(() => expect(names()).toEqual(['Sea Owl', 'Auk']));

    // The stream ends; the next connection is an event stream again, though upgrades would work.
    cloud.feed.closeAll(1000);
    await waitFor(() => expect(result.current.feed.status).toBe('backoff'));
    act(() => clock.advance(30000));
    await waitFor(() => expect(result.current.feed.status).toBe('ready'));
    expect(cloud.feed.openSessions().map((s) => s.via)).toEqual(['event-stream']);
    expect(cloud.calls.filter((c) => c.path === '/api/feed').map((c) => c.status)).toEqual([503, 503, 503]);
    expect(JSON.stringify([cloud.calls, cloud.feed.received])).not.toContain(ACCOUNTS.ann.idToken);
    unmount();
  });

  it('at sign-out leaves no per-user feed key and keeps the client id', async () => {
    cloud.documents.seed('vehicles/v1', vessel('Sea Owl'));
    const {result, page, rerender, unmount} = mount();
    await waitFor(() => expect(result.current.feed.status).toBe('ready'));
    await waitFor(() => expect(result.current.vessels.list.status).toBe('loaded'));
    const clientId = localStorage.getItem('sw.feed.clientId');
    expect(clientId).toMatch(/^[0-9a-f-]{36}$/);
    localStorage.setItem('sw.feed.v1.bob.user', '{}');
    page.uid = null;
    rerender();
    expect(result.current.feed).toEqual({feed: null, status: 'idle'});
    expect(feedKeys()).toEqual([]);
    expect(localStorage.getItem('sw.feed.clientId')).toBe(clientId);
    await waitFor(() => expect(cloud.feed.openSessions()).toEqual([]));
    unmount();
  });

  it('a close with 4403 stops the feed for good', async () => {
    const {result, clock, unmount} = mount();
    await waitFor(() => expect(result.current.feed.status).toBe('ready'));
    cloud.feed.disable();
    await waitFor(() => expect(result.current.feed.status).toBe('stopped'));
    cloud.feed.enable();
    act(() => clock.advance(10 * 60 * 1000));
    expect(result.current.feed.status).toBe('stopped');
    expect(cloud.calls.filter((c) => c.path === '/api/feed')).toHaveLength(1);
    unmount();
  });
});
