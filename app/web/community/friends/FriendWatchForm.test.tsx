// Asking friends to watch the vessel's alerts: the form checks before sending, one ask per friend
// chosen, what is still waiting, and nothing to ask before the vessel has a friend.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {cloud, friendOfTern, layFriendsCloud, mountPeople, signIn} from '../../testing/community_friends';
import * as T from './texts';

layFriendsCloud({pageTime: true});

describe('asking for a watch', () => {
  it('a co-owner asks a friend to watch; the form checks before sending', async () => {
    signIn('ann', {vid: 'v1', name: 'Tern'});
    friendOfTern('bob');
    const {user} = mountPeople();
    await screen.findByText('Tern’s friends');
    await screen.findByText(T.NOT_WATCHING);
    await user.click(screen.getByRole('button', {name: T.ASK_FOR_WATCH}));
    expect((await screen.findByRole('status')).textContent).toBe('Pick a friend to ask.');
    const ask = screen.getByRole('group', {name: T.ASK});
    await user.click(within(ask).getByRole('checkbox', {name: 'bob@example.test'}));
    await user.click(screen.getByRole('checkbox', {name: 'Batteries'}));
    await user.selectOptions(screen.getByRole('combobox', {name: T.FOR}), 'Until I turn it off');
    await user.click(screen.getByRole('button', {name: T.ASK_FOR_WATCH}));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(T.WATCH_REQUESTED));
    await screen.findByText(T.askedWaiting('bob@example.test', 'until turned off'));
    expect((screen.getByRole('combobox', {name: T.FOR}) as HTMLSelectElement).value).toBe('24 hours');
  });

  it('asks each friend chosen, one after another, for the window chosen', async () => {
    signIn('ann', {vid: 'v1', name: 'Tern'});
    for (const friend of ['bob', 'cid']) {
      friendOfTern(friend);
    }
    const {user} = mountPeople();
    const ask = await screen.findByRole('group', {name: T.ASK});
    await user.click(within(ask).getByRole('checkbox', {name: 'bob@example.test'}));
    await user.click(within(ask).getByRole('checkbox', {name: 'cid@example.test'}));
    await user.click(screen.getByRole('checkbox', {name: 'Anchor watch'}));
    await user.selectOptions(screen.getByRole('combobox', {name: T.FOR}), '2 hours');
    await user.click(screen.getByRole('button', {name: T.ASK_FOR_WATCH}));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(T.WATCH_REQUESTED));
    const asks = cloud.calls.filter((c) => c.path === '/api/vehicles/v1/friend-watch-asks').map((c) => c.body);
    expect(asks).toEqual(
      ['bob', 'cid'].map((friend) => ({
        friendUid: friend,
        friendEmail: `${friend}@example.test`,
        categories: ['anchor'],
        durationMs: 2 * 3600_000,
        vehicleName: 'Tern',
      })),
    );
    expect(await screen.findByText(T.askedWaiting('cid@example.test', '2h left'))).toBeTruthy();
  });

  it('has nothing to ask before the vessel has a friend', async () => {
    signIn('ann', {vid: 'v1', name: 'Tern'});
    mountPeople();
    expect(await screen.findByText(T.ADD_FRIEND_FIRST)).toBeTruthy();
    expect(screen.queryByRole('button', {name: T.ASK_FOR_WATCH})).toBeNull();
  });
});
