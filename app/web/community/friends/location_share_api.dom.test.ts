// Location shares over the fake cloud: the device's note of the active shares' end, withdrawing the
// position when the last share stops and keeping it when the status page or another share needs it,
// and a public link that could not be revoked.

import {beforeEach, describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {as, clock, cloud, layFriendsCloud, paths} from '../../testing/community_friends';
import {seedFriendInvite, seedPublicShare} from '../../testing/fake_cloud/routes/community';
import {FriendRefused} from './friend_records';
import {SHARE_UNTIL_KEY, shareEnd, shareTimeLeft} from './location_share';
import {listLocationShares, shareLocationWithFriend, stopShare} from './location_share_api';

layFriendsCloud();

const HOUR = 3600_000;

describe('location shares', () => {
  beforeEach(() => {
    seedFriendInvite(cloud, {vid: 'v1', invitedBy: 'ann', friendUid: 'bob'}, {status: 'accepted'});
    localStore.remove(SHARE_UNTIL_KEY);
  });

  it('notes the end of the one active share, and withdraws the position when it stops', async () => {
    await shareLocationWithFriend('v1', 'bob', 'bob@example.test', shareEnd(clock.now, 2 * HOUR), as('ann'));
    const shares = await listLocationShares('v1', as('ann'));
    expect(localStore.text(SHARE_UNTIL_KEY)).toBe(String(clock.now + 2 * HOUR));
    expect(shareTimeLeft(shares[0]!.expiresAt, clock.now)).toBe('2 h left');
    await stopShare('v1', shares[0]!, shares, false, as('ann'));
    expect(paths().slice(-2)).toEqual(['DELETE /api/location/share/friend', 'DELETE /api/location/position']);
    expect(localStore.text(SHARE_UNTIL_KEY)).toBeNull();
  });

  it('keeps the position published when the status page shows it or another share runs', async () => {
    seedPublicShare(cloud, 'v1', 'ann', null);
    await shareLocationWithFriend('v1', 'bob', null, shareEnd(clock.now, HOUR), as('ann'));
    const shares = await listLocationShares('v1', as('ann'));
    expect(localStore.text(SHARE_UNTIL_KEY)).toBe('indefinite');
    const friendShare = shares.find((s) => s.kind === 'friend')!;
    await stopShare('v1', friendShare, shares, false, as('ann'));
    const publicShare = shares.find((s) => s.kind === 'public')!;
    await stopShare('v1', publicShare, [publicShare], true, as('ann'));
    expect(paths()).not.toContain('DELETE /api/location/position');
    expect(paths()).toContain('POST /api/location/share/revoke');
  });

  it('says so when a public link could not be revoked', async () => {
    const share = {
      id: 'x',
      kind: 'public' as const,
      startedAt: clock.now,
      expiresAt: null,
      createdBy: 'ann',
      email: '',
      token: 'b'.repeat(32),
      friendUid: 'x',
    };
    await expect(stopShare('v1', share, [], false, as('ann'))).rejects.toBeInstanceOf(FriendRefused);
  });
});
