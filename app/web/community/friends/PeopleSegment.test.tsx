// The People segment over the fake cloud: the status line of an action the cloud refused, what
// a member without the right to add friends and the demo vessel see, and who may share the boat's
// position outside the crew.

import {screen, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {
  clock,
  cloud,
  friendOfTern,
  friendRow,
  layFriendsCloud,
  mountPeople,
  signIn,
} from '../../testing/community_friends';
import {seedPublicShare} from '../../testing/fake_cloud/routes/community';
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

describe('sharing the boat’s position', () => {
  // Sharing the position outside the crew is for a member who may add friends.
  it.each([
    ['monitor', 'Monitor only', false],
    ['control', 'Monitor & Control', false],
    ['admin', 'Limited Admin', false],
    ['coowner', '', true],
  ])('as %s is offered: %s', async (role, label, offered) => {
    signIn('ann', {vid: 'v1', name: 'Tern', role});
    friendOfTern('bob');
    seedPublicShare(cloud, 'v1', 'ann', clock.now + 3600_000);
    const {user} = mountPeople();
    const heading = await screen.findByRole('heading', {name: `${T.SHARE_LOCATION} · 1 active`});
    const card = heading.parentElement as HTMLElement;
    expect(within(card).getByText(T.PUBLIC_LINK)).toBeTruthy();
    const refusal = `You're “${label}” on this vessel, so you can't ${T.SHARE_POSITION}.`;
    expect(within(card).queryByText(refusal) !== null).toBe(!offered);
    for (const name of [T.STOP, T.COPY_LINK, T.SHARE]) {
      expect(within(card).queryByRole('button', {name}) !== null).toBe(offered);
    }
    expect(within(card).queryByRole('combobox', {name: T.FOR_WINDOW}) !== null).toBe(offered);
    if (!offered) return;
    await user.click(within(card).getByRole('button', {name: T.SHARE}));
    await screen.findByRole('heading', {name: `${T.SHARE_LOCATION} · 2 active`});
  });
});
