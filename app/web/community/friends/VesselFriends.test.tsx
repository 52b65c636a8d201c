// The vessel's friends: removing one and cancelling an invitation still waiting.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {cloud, friendOfTern, friendRow, layFriendsCloud, mountPeople, signIn} from '../../testing/community_friends';
import {seedFriendInvite} from '../../testing/fake_cloud/routes/community';
import * as T from './texts';

layFriendsCloud({pageTime: true});

describe('the vessel’s friends', () => {
  it('removes a friend and cancels an invitation still waiting', async () => {
    signIn('ann', {vid: 'v1', name: 'Tern'});
    friendOfTern('bob');
    seedFriendInvite(cloud, {vid: 'v1', invitedBy: 'ann', friendUid: 'cid', friendEmail: 'cid@example.test'});
    const {user} = mountPeople();
    const waiting = await screen.findByText(T.invitedWaiting('cid@example.test'));
    await user.click(within(waiting.parentElement as HTMLElement).getByRole('button', {name: T.CANCEL}));
    expect((await screen.findByRole('status')).textContent).toBe(T.INVITATION_CANCELLED);
    await waitFor(() => expect(screen.queryByText(T.invitedWaiting('cid@example.test'))).toBeNull());
    await user.click(within(friendRow('bob@example.test')).getByRole('button', {name: T.REMOVE}));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(T.FRIEND_REMOVED));
    expect(await screen.findByText(T.NO_FRIENDS)).toBeTruthy();
  });
});
