// Invitations between a vessel and a person over the fake cloud: accepting tells messaging which
// boats became friends, an expired or signed-out one is refused before anything is sent, and each
// boat the user is a friend of is listed once.

import {describe, expect, it} from 'vitest';

import {as, clock, cloud, layFriendsCloud, paths} from '../../testing/community_friends';
import {communityState, seedFriendInvite} from '../../testing/fake_cloud/routes/community';
import {acceptFriendInvite, INVITE_EXPIRED, listFriendBoats, listFriends, listInvitesToMe} from './friends_api';

layFriendsCloud();

describe('invitations', () => {
  it('accepts an invitation and tells messaging which boats became friends', async () => {
    const id = seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'});
    const [invite] = await listInvitesToMe(as('bob'));
    expect(invite).toMatchObject({id, vehicleName: 'Tern', status: 'pending'});
    await acceptFriendInvite(invite!, {...as('bob'), vid: 'v9'});
    expect(paths()).toContain(`POST /api/friend-invites/${id}/accept`);
    expect(communityState(cloud).notices).toEqual([{vid: 'v9', friendVehicleId: 'v1'}]);
    expect((await listFriends('v1', as('ann'))).map((f) => f.uid)).toEqual(['bob']);
  });

  it('refuses an invitation that expired while the page was open, sending nothing', async () => {
    seedFriendInvite(cloud, {vid: 'v1', invitedBy: 'ann', friendUid: 'bob'}, {expiresAt: clock.now + 60_000});
    const [invite] = await listInvitesToMe(as('bob'));
    clock.now += 120_000;
    const before = cloud.calls.length;
    await expect(acceptFriendInvite(invite!, as('bob'))).rejects.toThrow(INVITE_EXPIRED);
    expect(cloud.calls.length).toBe(before);
    // And once read again it is no longer listed.
    expect(await listInvitesToMe(as('bob'))).toEqual([]);
  });

  it('refuses when signed out', async () => {
    seedFriendInvite(cloud, {vid: 'v1', invitedBy: 'ann', friendUid: 'bob'});
    const [invite] = await listInvitesToMe(as('bob'));
    await expect(acceptFriendInvite(invite!, {...as('bob'), uid: null})).rejects.toThrow('Must be logged in');
  });

  it('lists each boat the user is a friend of once', async () => {
    seedFriendInvite(cloud, {vid: 'v1', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    seedFriendInvite(cloud, {vid: 'v1', vehicleName: 'Tern', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    seedFriendInvite(
      cloud,
      {vid: 'v2', vehicleName: 'Heron', invitedBy: 'ann', friendUid: 'bob'},
      {status: 'accepted'},
    );
    seedFriendInvite(cloud, {vid: 'v2', invitedBy: 'ann', friendUid: 'bob'}, {status: 'declined'});
    expect(await listFriendBoats(as('bob'))).toEqual([
      {vid: 'v1', name: 'Tern'},
      {vid: 'v2', name: 'Heron'},
    ]);
    expect(await listFriendBoats({...as('bob'), uid: null})).toEqual([]);
  });
});
