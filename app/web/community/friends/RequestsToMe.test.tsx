// What friends ask of the user: accepting and declining a friend request, and a boat whose watches
// are accepted without asking (its waiting ask accepted on opening, until "Ask me each time").

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {askBobFromTern, clock, cloud, layFriendsCloud, mountPeople, signIn} from '../../testing/community_friends';
import {seedFriendInvite} from '../../testing/fake_cloud/routes/community';
import * as T from './texts';

layFriendsCloud({pageTime: true});

describe('friend requests', () => {
  it('a person accepts a friend request and then sees the boat', async () => {
    signIn('bob');
    seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'});
    const {user} = mountPeople();
    await screen.findByText('Tern wants to be friends.');
    await user.click(screen.getByRole('button', {name: T.ACCEPT}));
    expect((await screen.findByRole('status')).textContent).toBe(T.FRIENDS_NOW);
    await screen.findByText('🛥 Tern');
    expect(screen.queryByText('Tern wants to be friends.')).toBeNull();
  });

  it('a person declines one, and it is gone', async () => {
    signIn('bob');
    const id = seedFriendInvite(cloud, {vid: 'v1', invitedBy: 'ann', friendUid: 'bob'});
    const {user} = mountPeople();
    const line = await screen.findByText('Someone wants to be friends.');
    await user.click(within(line.parentElement as HTMLElement).getByRole('button', {name: T.DECLINE}));
    expect((await screen.findByRole('status')).textContent).toBe(T.DECLINED);
    await waitFor(() => expect(screen.queryByText('Someone wants to be friends.')).toBeNull());
    expect(cloud.documents.peek('bob', `friendInvites/${id}`)?.status).toBe('declined');
  });
});

describe('watches accepted automatically', () => {
  it('accepts a waiting ask of such a boat on opening, and "Ask me each time" ends it', async () => {
    signIn('bob');
    seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    cloud.documents.write('vehicles/v1/friends/bob', {email: 'bob@example.test', autoAccept: true});
    askBobFromTern(['anchor'], clock.now + 3600_000);
    const {user} = mountPeople();
    const card = (await screen.findByRole('heading', {name: T.AUTO_ACCEPTING})).parentElement as HTMLElement;
    expect(cloud.calls.find((c) => c.path === '/api/friend-watch-asks/a1/accept')?.body).toEqual({
      categories: ['anchor'],
      always: true,
    });
    expect(screen.queryByRole('heading', {name: T.WATCH_REQUESTS})).toBeNull();
    await user.click(within(card).getByRole('button', {name: T.ASK_EACH_TIME}));
    expect((await screen.findByRole('status')).textContent).toBe(T.ASKED_AGAIN);
    await waitFor(() => expect(screen.queryByRole('heading', {name: T.AUTO_ACCEPTING})).toBeNull());
    expect(cloud.documents.peek('bob', 'vehicles/v1/friends/bob')?.autoAccept).toBe(false);
  });
});
