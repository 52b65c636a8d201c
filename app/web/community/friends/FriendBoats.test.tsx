// The boats a person without a vessel is a friend of, each with "Message", or how to be added.

import {screen, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {onWindowEvent} from '../../base/events';
import {cloud, layFriendsCloud, mountPeople, signIn} from '../../testing/community_friends';
import {seedFriendInvite} from '../../testing/fake_cloud/routes/community';
import * as T from './texts';

layFriendsCloud({pageTime: true});

const rowOf = (text: string) => screen.getByText(text).parentElement as HTMLElement;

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
