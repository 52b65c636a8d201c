// The People segment: what friends ask of the user, the vessel's friends and invitations (or the
// boats a person is a friend of), finding a boat to befriend, asking friends for a watch, and what
// is shared with the user and by the vessel. Each action reports in the one status line and reads
// the lists again.

import type {ReactNode} from 'react';

import {ResultLine} from '../../ui/ResultLine';
import {DEMO_READ_ONLY} from '../../vessel/texts';
import {useCommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {AddFriend} from './AddFriend';
import {FriendBoats} from './FriendBoats';
import {FriendWatchForm} from './FriendWatchForm';
import {RequestsToMe} from './RequestsToMe';
import {SharedWithYou} from './SharedWithYou';
import {ShareLocationCard} from './ShareLocationCard';
import * as T from './texts';
import {usePeople, usePeopleActions, useTicking} from './use_people';
import {VesselFriends} from './VesselFriends';

export interface PeopleSegmentProps {
  vessel: CommunityVessel;
  /** The pairing-code controls ("Have a pairing code?", "Scan a code"). */
  pairing?: ReactNode;
  /** The float plans shared with the user. */
  sharedPlans?: ReactNode;
  /** The line that resolves a friend for messaging, under each friend. */
  friendLine?: (uid: string) => ReactNode;
}

export function PeopleSegment({vessel, pairing, sharedPlans, friendLine}: PeopleSegmentProps) {
  const {vid, uid, isDemo} = vessel;
  const cloud = useCommunityCloud();
  const {data, reload} = usePeople(vid, uid, cloud);
  const now = useTicking(60_000);
  const {status, busy, act} = usePeopleActions(reload);
  const canAdd = vessel.can('add_friend') && !isDemo;

  return (
    <div className="community-people">
      {uid && (
        <section aria-label={T.FRIENDS}>
          <h2>{T.FRIENDS}</h2>
          <RequestsToMe
            uid={uid}
            vid={vid}
            invitesToMe={data.invitesToMe}
            asksToMe={data.asksToMe}
            autoBoats={data.autoBoats}
            now={now}
            busy={busy}
            act={act}
          />
          {vid === '' ? (
            <FriendBoats loaded={data.loaded} boats={data.friendBoats} />
          ) : (
            <VesselFriends
              vid={vid}
              vesselName={vessel.name}
              isDemo={isDemo}
              friends={data.friends}
              myInvites={data.myInvites}
              canAdd={canAdd}
              friendLine={friendLine}
              now={now}
              busy={busy}
              act={act}
            />
          )}
          {isDemo && <p className="community-note">{DEMO_READ_ONLY}</p>}
          {canAdd && <AddFriend vid={vid} busy={busy} act={act} />}
          {canAdd && pairing}
          {vid !== '' && !isDemo && (
            <FriendWatchForm
              vid={vid}
              vesselName={vessel.name}
              friends={data.friends}
              asks={data.myAsks}
              now={now}
              busy={busy}
              act={act}
            />
          )}
          {status !== null && <ResultLine text={status} />}
        </section>
      )}
      <section aria-label={T.SHARED_WITH_ME}>
        <SharedWithYou boats={data.friendBoats} />
        {vid !== '' && !isDemo && <ShareLocationCard vid={vid} friends={data.friends} />}
        {sharedPlans}
      </section>
    </div>
  );
}
