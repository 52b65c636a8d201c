// The People segment over the fake cloud: the status line of an action the cloud refused, and what
// a member without the right to add friends and the demo vessel see.

import {screen, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {cloud, friendOfTern, friendRow, layFriendsCloud, mountPeople, signIn} from '../../testing/community_friends';
import {DEMO_READ_ONLY} from '../../vessel/texts';
import * as T from './texts';

layFriendsCloud({pageTime: true});

describe('the segment', () => {
  it('shows the cloud’s sentence when an action is refused, and keeps the lists', async () => {
    signIn('ann', {vid: 'v1', name: 'Tern'});
    friendOfTern('bob');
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
    friendOfTern('bob');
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
