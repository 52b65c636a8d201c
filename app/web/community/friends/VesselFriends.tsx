// The vessel's friends: each with what they watch and for how long (and, with the right, Remove),
// the line that resolves them for messaging, and the invitations still waiting, with Cancel.

import type {ReactNode} from 'react';

import {useCommunityCloud} from '../frame/community_cloud';
import {type FriendInvite, isWatching, type VesselFriend} from './friend_records';
import {declineFriendInvite, removeFriend} from './friends_api';
import * as T from './texts';
import type {Act} from './use_people';
import {categoryList, UNTIL_OFF_END, watchTimeLeft} from './watch';

export interface VesselFriendsProps {
  vid: string;
  vesselName: string;
  isDemo: boolean;
  friends: VesselFriend[];
  myInvites: FriendInvite[];
  /** Whether the user may add and remove friends. */
  canAdd: boolean;
  /** The line that resolves a friend for messaging, under each friend. */
  friendLine?: (uid: string) => ReactNode;
  now: number;
  busy: boolean;
  act: Act;
}

export function VesselFriends(props: VesselFriendsProps) {
  const {vid, vesselName, isDemo, friends, myInvites, canAdd, friendLine, now, busy, act} = props;
  const cloud = useCommunityCloud();
  return (
    <div className="glass-card">
      <h3>{T.vesselFriends(vesselName)}</h3>
      {friends.length === 0 && <p>{T.NO_FRIENDS}</p>}
      {friends.map((friend) => (
        <div key={friend.uid} className="community-row">
          <span>{friend.email}</span>
          {friendLine?.(friend.uid)}
          <span className="community-note">
            {isWatching(friend, now)
              ? T.watchingLine(
                  categoryList(friend.categories),
                  watchTimeLeft(friend.categoriesExpireAt || UNTIL_OFF_END, now),
                )
              : T.NOT_WATCHING}
          </span>
          {canAdd && (
            <button
              type="button"
              className="btn-secondary"
              disabled={busy}
              onClick={() => act(() => removeFriend(vid, friend.uid, cloud), T.FRIEND_REMOVED)}
            >
              {T.REMOVE}
            </button>
          )}
        </div>
      ))}
      {myInvites
        .filter((invite) => invite.status === 'pending')
        .map((invite) => (
          <div key={invite.id} className="community-row">
            <span>{T.invitedWaiting(invite.friendEmail)}</span>
            {!isDemo && (
              <button
                type="button"
                className="btn-secondary"
                disabled={busy}
                onClick={() => act(() => declineFriendInvite(invite.id, cloud), T.INVITATION_CANCELLED)}
              >
                {T.CANCEL}
              </button>
            )}
          </div>
        ))}
    </div>
  );
}
