// A friend's watch request to the user: a tick is needed, accepting once sends only the ticked
// alerts, always accepting tells the cloud so, declining ends it.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {askBobFromTern, clock, cloud, layFriendsCloud, mountPeople, signIn} from '../../testing/community_friends';
import {seedFriendInvite} from '../../testing/fake_cloud/routes/community';
import * as T from './texts';

layFriendsCloud({pageTime: true});

function askOfTern() {
  signIn('bob');
  seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
  askBobFromTern(['anchor', 'flood'], clock.now + 2 * 3600_000 + 30_000);
}

describe('a watch request', () => {
  it('a watch request needs a tick; accepting once sends the ticked alerts only', async () => {
    askOfTern();
    const {user} = mountPeople();
    const line = await screen.findByText('Tern asks you to watch (2h left)');
    const row = line.parentElement as HTMLElement;
    await user.click(within(row).getByRole('checkbox', {name: 'Anchor watch'}));
    await user.click(within(row).getByRole('checkbox', {name: 'Flood & water intrusion'}));
    expect((within(row).getByRole('button', {name: T.ACCEPT_ONCE}) as HTMLButtonElement).disabled).toBe(true);
    await user.click(within(row).getByRole('checkbox', {name: 'Flood & water intrusion'}));
    await user.click(within(row).getByRole('button', {name: T.ACCEPT_ONCE}));
    expect((await screen.findByRole('status')).textContent).toBe(T.WATCHING_UNTIL_CLOSE);
    expect(cloud.calls.find((c) => c.path === '/api/friend-watch-asks/a1/accept')?.body).toEqual({
      categories: ['flood'],
    });
  });

  it.each([
    [
      T.ALWAYS_ACCEPT,
      '/api/friend-watch-asks/a1/accept',
      {categories: ['anchor', 'flood'], always: true},
      T.ACCEPTED_ALWAYS,
    ],
    [T.DECLINE, '/api/friend-watch-asks/a1/decline', {}, T.DECLINED],
  ])('"%s" calls %s and says so, and the request is gone', async (button, path, body, sentence) => {
    askOfTern();
    const {user} = mountPeople();
    const line = await screen.findByText('Tern asks you to watch (2h left)');
    expect(screen.getByText(T.ALWAYS_NOTE)).toBeTruthy();
    await user.click(within(line.parentElement as HTMLElement).getByRole('button', {name: button}));
    expect((await screen.findByRole('status')).textContent).toBe(sentence);
    expect(cloud.calls.find((c) => c.path === path)?.body).toEqual(body);
    await waitFor(() => expect(screen.queryByText('Tern asks you to watch (2h left)')).toBeNull());
  });
});
