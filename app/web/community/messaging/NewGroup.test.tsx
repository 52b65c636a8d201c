// Starting a group: only from a vessel, with a name and the friend vessels to invite, opening the
// new group once the cloud made it, and the sentence when it would not.

import {screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {befriendOsprey, chatsVessel, cloud, layChatsCloud, mountChats, received} from '../../testing/community_chats';
import {DEMO_READ_ONLY} from '../../vessel/texts';

layChatsCloud();

const NEW_GROUP = {segment: 'chats', page: 'new-group'} as const;

describe('a new group', () => {
  it('invites the ticked friend vessels under the trimmed name, then opens the group', async () => {
    befriendOsprey();
    const {user, went} = mountChats(NEW_GROUP);
    expect(
      screen.getByText(
        "You invite vessels, not people — each boat's crew joins the conversation once that boat accepts. Until then they cannot see it.",
      ),
    ).toBeTruthy();
    await user.type(screen.getByRole('textbox', {name: 'Group name'}), '  Raft-up  ');
    await user.click(await screen.findByRole('checkbox', {name: 'Osprey'}));
    await user.click(screen.getByRole('button', {name: 'Create and invite'}));
    expect(await screen.findByRole('heading', {name: 'Raft-up'})).toBeTruthy();
    expect(received('group')).toEqual([{vid: 'v1', title: 'Raft-up', vehicleIds: ['v9']}]);
    expect(went).toEqual([{segment: 'chats', page: 'thread', threadId: 'g1'}]);
  });

  it('says so when the cloud would not make it', async () => {
    cloud.failNext('POST /api/messaging/group', {status: 500, body: {error: 'down'}});
    const {user, went} = mountChats(NEW_GROUP);
    expect(screen.getByText('No friend vessels yet.')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Create and invite'}));
    const line = await screen.findByRole('status');
    expect(line.textContent).toBe('Could not create the group.');
    expect(line.className).toContain('result-error');
    expect(went).toEqual([]);
  });

  it.each([
    [
      '',
      'A group is a set of boats and their crews. Without a boat of your own you can be invited to one by a vessel, but not start one.',
    ],
    ['demo-vehicle', DEMO_READ_ONLY],
  ])('with vessel %j explains instead of starting one', (vid, sentence) => {
    mountChats(NEW_GROUP, chatsVessel(vid));
    expect(screen.getByText(sentence)).toBeTruthy();
    expect(screen.queryByRole('button', {name: 'Create and invite'})).toBeNull();
  });
});
