// The Chats tests' bed, over the community bed: the fake cloud laid anew before each test, with ann
// crewing Tern (v1) and bob crewing Osprey (v9), ann signed in, and the Chats segment mounted for a
// vessel over the fake cloud's real feed, following its own moves between pages.

import {render} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {useState} from 'react';

import type {JsonRecord} from '../base/json';
import type {SocialRoute} from '../community/frame/social_route';
import type {CommunityVessel} from '../community/frame/use_community_vessel';
import {forgetBlocks} from '../community/messaging/block_set';
import {ChatsSegment, type ChatsSegmentProps} from '../community/messaging/ChatsSegment';
import {isDemoVessel} from '../vessel/vessel_keys';
import {cloud, inCommunityCloud, layCommunityCloud} from './community_bed';
import {communityState, seedFriendInvite} from './fake_cloud/routes/community';
import {messagingState} from './fake_cloud/routes/messaging';

export {cloud} from './community_bed';

type ChatsRoute = ChatsSegmentProps['route'];

/** The time the fake's messaging and community services answer with. */
export const NOW = 1_800_000_000_000;

export function layChatsCloud(): void {
  layCommunityCloud({
    lay: () => {
      forgetBlocks();
      messagingState(cloud).now = () => NOW;
      communityState(cloud).now = () => NOW;
      cloud.documents.seed('vehicles/v9', {name: 'Osprey', allowedUsers: ['bob']}, ['bob']);
    },
  });
}

/** Ann's view of a vessel: Tern (v1), another, none (""), or the demo. */
export const chatsVessel = (vid: string, more: Partial<CommunityVessel> = {}): CommunityVessel => ({
  vid,
  name: vid === 'v1' ? 'Tern' : '',
  isDemo: isDemoVessel(vid),
  uid: 'ann',
  can: () => true,
  isCoOwner: true,
  ...more,
});

/** A conversation as the messaging service keeps it, read by ann and bob unless told otherwise. */
export function seedThread(id: string, data: JsonRecord, readers = ['ann', 'bob']): void {
  cloud.documents.seed(`messageThreads/${id}`, {participants: readers, ...data}, readers);
}

export function seedMessage(threadId: string, id: string, data: JsonRecord, readers = ['ann', 'bob']): void {
  cloud.documents.seed(`messageThreads/${threadId}/messages/${id}`, data, readers);
}

/** Osprey (v9, bob's) is a boat ann is a friend of. */
export const befriendOsprey = () =>
  seedFriendInvite(cloud, {vid: 'v9', vehicleName: 'Osprey', invitedBy: 'bob', friendUid: 'ann'}, {status: 'accepted'});

/** The bodies the fake's messaging service received for one operation ("send", "mutes", …). */
export const received = (op: string) =>
  messagingState(cloud)
    .calls.filter((call) => call.op === op)
    .map((call) => call.body);

function FollowingSegment({start, vessel, went}: {start: ChatsRoute; vessel: CommunityVessel; went: SocialRoute[]}) {
  const [at, setAt] = useState(start);
  const go = (next: SocialRoute) => {
    went.push(next);
    if (next.segment === 'chats') setAt(next);
  };
  return <ChatsSegment route={at} go={go} vessel={vessel} />;
}

/** Mounts the segment at a page; `went` is every route it moved to, chats pages being followed. */
export function mountChats(route: ChatsRoute, vessel: CommunityVessel = chatsVessel('v1')) {
  const went: SocialRoute[] = [];
  const view = render(inCommunityCloud(<FollowingSegment start={route} vessel={vessel} went={went} />));
  return {user: userEvent.setup(), went, view};
}
