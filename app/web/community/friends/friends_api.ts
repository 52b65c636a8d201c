// Friendship between a vessel and a person in the cloud: the vessel's friends, the invitations it
// sent and those to the user, the boats a person is a friend of, accepting (telling messaging
// which boats became friends), declining, removing, and inviting a boat found by search.

import {isRecord} from '../../base/json';
import {type CloudCallOptions, cloudWrite} from '../../cloud/cloud_write';
import {me, now, type Options, query} from './friend_calls';
import {
  type FriendBoat,
  type FriendInvite,
  FriendRefused,
  readFriend,
  readInvite,
  type VesselFriend,
} from './friend_records';

// ---- reads

export async function listFriends(vid: string, options: CloudCallOptions = {}): Promise<VesselFriend[]> {
  return (await query(`vehicles/${vid}/friends`, [], options)).map(({id, data}) => readFriend(id, data));
}

/** The invitations the user sent for the vessel. */
export async function listMyInvites(vid: string, options: Options = {}): Promise<FriendInvite[]> {
  const uid = me(options);
  if (!uid) return [];
  const found = await query(
    'friendInvites',
    [
      ['vehicleId', '==', vid],
      ['invitedBy', '==', uid],
    ],
    options,
  );
  return found.map(({id, data}) => readInvite(id, data));
}

/** Pending invitations to the user that have not expired. */
export async function listInvitesToMe(options: Options = {}): Promise<FriendInvite[]> {
  const uid = me(options);
  if (!uid) return [];
  const at = now(options);
  const found = await query(
    'friendInvites',
    [
      ['friendUid', '==', uid],
      ['status', '==', 'pending'],
    ],
    options,
  );
  return found.map(({id, data}) => readInvite(id, data)).filter((invite) => invite.expiresAt > at);
}

/** The boats the user is a friend of: accepted invitations to them, one per vessel. */
export async function listFriendBoats(options: Options = {}): Promise<FriendBoat[]> {
  const uid = me(options);
  if (!uid) return [];
  const found = await query(
    'friendInvites',
    [
      ['friendUid', '==', uid],
      ['status', '==', 'accepted'],
    ],
    options,
  );
  const boats = new Map<string, FriendBoat>();
  for (const {id, data} of found) {
    const invite = readInvite(id, data);
    if (invite.vehicleId === '') continue;
    const known = boats.get(invite.vehicleId);
    if (!known || (known.name === '' && invite.vehicleName !== '')) {
      boats.set(invite.vehicleId, {vid: invite.vehicleId, name: invite.vehicleName});
    }
  }
  return [...boats.values()];
}

// ---- invitations and friends

export const INVITE_EXPIRED = 'This invitation has expired. Ask them to send a new one.';

export async function acceptFriendInvite(
  invite: FriendInvite,
  options: Options & {vid?: string | null} = {},
): Promise<void> {
  if (!me(options)) throw new FriendRefused('Must be logged in');
  if (invite.expiresAt <= now(options)) throw new FriendRefused(INVITE_EXPIRED);
  await cloudWrite(`/api/friend-invites/${encodeURIComponent(invite.id)}/accept`, {}, {}, options);
  if (options.vid) {
    await cloudWrite(
      '/api/messaging/friend-accepted',
      {vid: options.vid, friendVehicleId: invite.vehicleId},
      {},
      options,
    );
  }
}

export async function declineFriendInvite(id: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(`/api/friend-invites/${encodeURIComponent(id)}/decline`, {}, {}, options);
}

export async function removeFriend(vid: string, uid: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(
    `/api/vehicles/${encodeURIComponent(vid)}/friends/${encodeURIComponent(uid)}`,
    undefined,
    {method: 'DELETE'},
    options,
  );
}

export async function inviteBySearch(vid: string, token: string, options: CloudCallOptions = {}): Promise<boolean> {
  const answer = await cloudWrite('/api/friends/invite', {vid, token}, {}, options);
  return isRecord(answer) && answer.invited === true;
}
