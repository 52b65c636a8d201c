// Adding a friend by searching for their vessel: three characters first, a search once typing
// pauses (with the vessel's position when known), the distance of each boat found, the invitation
// sent, and what is said when nothing is found or the invitation is refused.

import {act, fireEvent, screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it, vi} from 'vitest';

import {clock, cloud, layFriendsCloud, mountPeople, signIn} from '../../testing/community_friends';
import {communityState} from '../../testing/fake_cloud/routes/community';
import {writeVesselLocation} from '../../vessel/location';
import * as T from './texts';

layFriendsCloud({pageTime: true});

const searches = () => cloud.calls.filter((c) => c.path === '/api/vessel/search');

/** Types into the search box, and lets the pause before a search pass. */
async function search(text: string) {
  vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
  fireEvent.change(screen.getByRole('textbox', {name: T.SEARCH_LABEL}), {target: {value: text}});
  await act(() => vi.advanceTimersByTimeAsync(299));
  const before = searches().length;
  await act(() => vi.advanceTimersByTimeAsync(1));
  vi.useRealTimers();
  return before;
}

async function openAsTern() {
  signIn('ann', {vid: 'v1', name: 'Tern'});
  const mounted = mountPeople();
  await screen.findByRole('heading', {name: T.ADD_A_FRIEND});
  return mounted;
}

describe('adding a friend', () => {
  it('asks for three characters, then finds boats near the vessel and invites one', async () => {
    communityState(cloud).searchable.push({id: 'v9', name: 'Osprey', token: 't9', crewUid: 'bob'});
    writeVesselLocation({lat: 45, lon: -70, ts: clock.now, src: 'manual'});
    const {user} = await openAsTern();
    expect(screen.getByText(T.ADD_A_FRIEND_NOTE)).toBeTruthy();
    await search('Os');
    expect(screen.getByText(T.KEEP_TYPING)).toBeTruthy();
    expect(searches()).toEqual([]);
    expect(await search('Osp')).toBe(0);
    const found = (await screen.findByText('Osprey')).parentElement as HTMLElement;
    expect(within(found).getByText('0.6 mi away')).toBeTruthy();
    expect(searches()).toHaveLength(1);
    await user.click(within(found).getByRole('button', {name: T.ADD}));
    expect((await screen.findByRole('status')).textContent).toBe(T.invitationSent('Osprey'));
    expect(cloud.calls.find((c) => c.path === '/api/friends/invite')?.body).toEqual({vid: 'v1', token: 't9'});
    // The lists are read again: the invitation waits there (the search's invitation names no address).
    expect(await screen.findByText(T.invitedWaiting('').trim())).toBeTruthy();
  });

  it('says when no public vessel has that name', async () => {
    await openAsTern();
    await search('Nobody');
    expect(await screen.findByText(T.NO_VESSELS_FOUND)).toBeTruthy();
  });

  it.each([
    [{status: 404, body: {error: 'That vessel is no longer listed.'}}, 'That vessel is no longer listed.'],
    [{status: 200, body: {}}, T.invitationSent('Osprey')],
  ])('an invitation answered %j reads %j', async (reply, sentence) => {
    communityState(cloud).searchable.push({id: 'v9', name: 'Osprey', token: 't9', crewUid: 'bob'});
    const {user} = await openAsTern();
    await search('Osprey');
    const found = (await screen.findByText('Osprey')).parentElement as HTMLElement;
    expect(within(found).queryByText(/mi away/)).toBeNull();
    cloud.failNext('POST /api/friends/invite', reply);
    await user.click(within(found).getByRole('button', {name: T.ADD}));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(sentence));
  });
});
