// The People segment over the fake cloud: friend requests to the user, the vessel's friends and the
// invitations it sent, the boats a person is a friend of, the boats whose watches are accepted
// automatically, what a member without the right and the demo vessel see, and the status line of
// each action.

import {screen, waitFor, within} from '@testing-library/react';
import {beforeEach, describe, expect, it} from 'vitest';

import {onWindowEvent} from '../../base/events';
import {clock, cloud, layFriendsCloud, mountPeople, signIn} from '../../testing/community_friends';
import {seedFriendInvite} from '../../testing/fake_cloud/routes/community';
import {DEMO_READ_ONLY} from '../../vessel/texts';
import * as T from './texts';

layFriendsCloud();

// The screen reads the time from the page's clock.
const NOW = Date.now();
beforeEach(() => {
  clock.now = NOW;
});

const rowOf = (text: string) => screen.getByText(text).parentElement as HTMLElement;
const friendRow = (email: string) => {
  const card = screen.getByRole('heading', {name: 'Tern’s friends'}).parentElement as HTMLElement;
  return within(card).getByText(email).parentElement as HTMLElement;
};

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

describe('the vessel’s friends', () => {
  it('removes a friend and cancels an invitation still waiting', async () => {
    signIn('ann', {vid: 'v1', name: 'Tern'});
    seedFriendInvite(
      cloud,
      {vid: 'v1', invitedBy: 'ann', friendUid: 'bob', friendEmail: 'bob@example.test'},
      {status: 'accepted'},
    );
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

  it('shows the cloud’s sentence when an action is refused, and keeps the lists', async () => {
    signIn('ann', {vid: 'v1', name: 'Tern'});
    seedFriendInvite(
      cloud,
      {vid: 'v1', invitedBy: 'ann', friendUid: 'bob', friendEmail: 'bob@example.test'},
      {status: 'accepted'},
    );
    const {user} = mountPeople();
    await screen.findByText(T.NOT_WATCHING);
    cloud.failNext('DELETE /api/vehicles/:vid/friends/:uid', {
      status: 503,
      body: {error: 'The friends service is down.'},
    });
    await user.click(within(friendRow('bob@example.test')).getByRole('button', {name: T.REMOVE}));
    expect((await screen.findByRole('status')).textContent).toBe('The friends service is down.');
    expect(friendRow('bob@example.test')).toBeTruthy();
  });

  it('a member without add_friend sees no search and no remove', async () => {
    signIn('ann', {vid: 'v1', name: 'Tern', role: 'control'});
    seedFriendInvite(
      cloud,
      {vid: 'v1', invitedBy: 'ann', friendUid: 'bob', friendEmail: 'bob@example.test'},
      {
        status: 'accepted',
      },
    );
    mountPeople();
    await screen.findByText(T.NOT_WATCHING);
    expect(screen.queryByRole('button', {name: T.REMOVE})).toBeNull();
    expect(screen.queryByRole('textbox', {name: T.SEARCH_LABEL})).toBeNull();
  });

  it('the demo vessel reads its note, and offers no search, watch or cancel', async () => {
    signIn('ann', {vid: 'demo-vehicle', name: 'Demo'});
    mountPeople();
    expect(await screen.findByText(DEMO_READ_ONLY)).toBeTruthy();
    expect(screen.queryByRole('heading', {name: T.ADD_A_FRIEND})).toBeNull();
    expect(screen.queryByRole('heading', {name: T.FRIEND_WATCH})).toBeNull();
  });
});

describe('a person without a vessel', () => {
  it('lists the boats they are a friend of, each with Message', async () => {
    signIn('bob');
    seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    const moves: string[] = [];
    const stop = onWindowEvent('navigate_social', (to) => moves.push(to));
    const {user} = mountPeople();
    expect(screen.getByRole('heading', {name: T.BOATS_YOU_BEFRIEND})).toBeTruthy();
    await screen.findByText('🛥 Tern');
    await user.click(within(rowOf('🛥 Tern')).getByRole('button', {name: T.MESSAGE}));
    stop();
    expect(moves).toEqual(['chats/new-dm']);
  });

  it('says how to be added when no boat has them yet', async () => {
    signIn('bob');
    mountPeople();
    expect(await screen.findByText(T.NO_BOATS_YET)).toBeTruthy();
  });
});

describe('watches accepted automatically', () => {
  it('accepts a waiting ask of such a boat on opening, and "Ask me each time" ends it', async () => {
    signIn('bob');
    seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    cloud.documents.write('vehicles/v1/friends/bob', {email: 'bob@example.test', autoAccept: true});
    cloud.documents.seed(
      'friendWatchAsks/a1',
      {
        vehicleId: 'v1',
        vehicleName: 'Tern',
        askedBy: 'ann',
        friendUid: 'bob',
        categories: ['anchor'],
        status: 'pending',
        createdAt: NOW,
        expiresAt: NOW + 3600_000,
      },
      ['ann', 'bob'],
    );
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
