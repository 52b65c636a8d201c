// A group's members panel over the fake cloud: the members with their roles, the invited, the friend
// vessels still to invite, what the owner and a moderator may do to whom, leaving, and each action's
// sentence when it is done and when the cloud refuses it.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import type {JsonRecord} from '../../base/json';
import {befriendOsprey, cloud, layChatsCloud, mountChats, received, seedThread} from '../../testing/community_chats';
import {seedFriendInvite} from '../../testing/fake_cloud/routes/community';

layChatsCloud();

const RAFT_UP = {
  kind: 'group',
  title: 'Raft-up',
  vehicleIds: ['v1', 'v9', 'v5', 'v7'],
  invitedVids: ['v7'],
  ownerVid: 'v1',
  moderatorVids: ['v5'],
  names: {v1: 'Tern', v9: 'Osprey', v5: 'Petrel', v7: 'Skua'},
};

async function openMembers(group: JsonRecord = RAFT_UP) {
  seedThread('g1', group);
  befriendOsprey();
  cloud.documents.seed('vehicles/v4', {name: 'Gull', allowedUsers: ['bob']}, ['bob']);
  seedFriendInvite(cloud, {vid: 'v4', vehicleName: 'Gull', invitedBy: 'bob', friendUid: 'ann'}, {status: 'accepted'});
  const mounted = mountChats({segment: 'chats', page: 'thread', threadId: 'g1'});
  await mounted.user.click(await screen.findByRole('button', {name: /^👥 Members/}));
  return mounted;
}

const row = (text: string) => screen.getByText(text).parentElement as HTMLElement;

describe('the members panel', () => {
  it('lists the members with their roles, the invited, and the friend vessels not yet in the group', async () => {
    await openMembers();
    expect(screen.getByRole('button', {name: '👥 Members (3)'})).toBeTruthy();
    expect(
      screen.getByText('A group is made of vessels — everyone with crew access to each boat is in the conversation.'),
    ).toBeTruthy();
    for (const line of ['🛥 Tern · your vessel · owner', '🛥 Osprey', '🛥 Petrel · moderator', '🛥 Skua · waiting']) {
      expect(screen.getByText(line)).toBeTruthy();
    }
    await screen.findByText('Gull');
    expect(screen.queryByText('Osprey')).toBeNull();
    expect(within(row('🛥 Tern · your vessel · owner')).queryAllByRole('button')).toEqual([]);
  });

  it.each([
    [
      '🛥 Osprey',
      'Make moderator',
      'group-moderator',
      {vid: 'v1', threadId: 'g1', vehicleId: 'v9', on: true},
      'Osprey is now a moderator.',
      'Could not change that.',
    ],
    [
      '🛥 Petrel · moderator',
      'Remove as moderator',
      'group-moderator',
      {vid: 'v1', threadId: 'g1', vehicleId: 'v5', on: false},
      'Petrel is no longer a moderator.',
      'Could not change that.',
    ],
    [
      '🛥 Osprey',
      'Remove',
      'group-remove',
      {vid: 'v1', threadId: 'g1', vehicleId: 'v9'},
      'Osprey was removed. Their messages stay.',
      'Could not remove that vessel.',
    ],
    [
      '🛥 Skua · waiting',
      'Withdraw',
      'group-remove',
      {vid: 'v1', threadId: 'g1', vehicleId: 'v7'},
      'Invitation withdrawn.',
      'Could not withdraw that.',
    ],
    [
      'Gull',
      'Invite',
      'group-invite',
      {vid: 'v1', threadId: 'g1', vehicleId: 'v4'},
      'Invited Gull. They will see it in their Messages.',
      'Could not invite that vessel.',
    ],
  ])('on %s, "%s" sends %s and says what happened', async (line, button, op, body, done, failed) => {
    const {user} = await openMembers();
    await screen.findByText('Gull');
    const press = async () => {
      await user.click(within(row(line)).getByRole('button', {name: button}));
      if (button !== 'Remove') return;
      // Removing asks first.
      const confirm = screen.getByRole('alertdialog', {name: 'Remove Osprey?'});
      expect(confirm.textContent).toContain('Remove Osprey? They stop seeing this group. Their messages stay.');
      await user.click(within(confirm).getByRole('button', {name: 'Remove'}));
    };
    await press();
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(done));
    expect(received(op)).toEqual([body]);
    cloud.failNext(`POST /api/messaging/${op}`, {status: 500, body: {error: 'down'}});
    await press();
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(failed));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('a moderator may remove a member, but not the owner or another moderator, and sets no moderators', async () => {
    await openMembers({...RAFT_UP, ownerVid: 'v9', moderatorVids: ['v1', 'v5'], invitedVids: []});
    expect(screen.queryByRole('button', {name: /moderator/})).toBeNull();
    expect(within(row('🛥 Skua')).getByRole('button', {name: 'Remove'})).toBeTruthy();
    for (const line of ['🛥 Osprey · owner', '🛥 Petrel · moderator', '🛥 Tern · your vessel · moderator']) {
      expect(within(row(line)).queryByRole('button', {name: 'Remove'})).toBeNull();
    }
  });

  it('says so when every friend vessel is already in the group or invited', async () => {
    await openMembers({...RAFT_UP, invitedVids: ['v7', 'v4']});
    expect(
      await screen.findByText('Every vessel you are friends with is already here or already invited.'),
    ).toBeTruthy();
  });
});

describe('leaving a group', () => {
  it.each([
    ['v1', ' You are the owner; the group carries on without one until it empties.'],
    ['v9', ''],
  ])('with the owner %s asks first, then leaves and goes back to the list', async (owner, more) => {
    const {user, went} = await openMembers({...RAFT_UP, ownerVid: owner});
    await user.click(screen.getByRole('button', {name: 'Leave group'}));
    const confirm = screen.getByRole('alertdialog', {name: 'Leave group'});
    expect(confirm.querySelector('p')?.textContent).toBe(
      `You will stop seeing this group. The messages you have already sent stay in it for everyone else.${more}`,
    );
    await user.click(within(confirm).getByRole('button', {name: 'Cancel'}));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    await user.click(screen.getByRole('button', {name: 'Leave group'}));
    await user.click(screen.getByRole('button', {name: 'Leave'}));
    await waitFor(() => expect(went).toEqual([{segment: 'chats', page: 'list'}]));
    expect(received('group-leave')).toEqual([{vid: 'v1', threadId: 'g1'}]);
  });

  it('stays with a sentence when the cloud refuses', async () => {
    const {user, went} = await openMembers();
    cloud.failNext('POST /api/messaging/group-leave', {status: 500, body: {error: 'down'}});
    await user.click(screen.getByRole('button', {name: 'Leave group'}));
    await user.click(screen.getByRole('button', {name: 'Leave'}));
    expect((await screen.findByRole('status')).textContent).toBe('Could not leave the group.');
    expect(went).toEqual([]);
  });
});
