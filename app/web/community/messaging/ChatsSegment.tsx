// The Chats segment: the page its route names, the conversation list, one conversation, or
// starting a conversation with a vessel, a person or a new group.

import type {GoSocial, SocialRoute} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {MessageSomeone} from './MessageSomeone';
import {MessageVessel} from './MessageVessel';
import {NewGroup} from './NewGroup';
import {ThreadList} from './ThreadList';
import {ThreadView} from './ThreadView';

export interface ChatsSegmentProps {
  route: Extract<SocialRoute, {segment: 'chats'}>;
  go: GoSocial;
  vessel: CommunityVessel;
}

export function ChatsSegment({route, go, vessel}: ChatsSegmentProps) {
  if (route.page === 'thread') return <ThreadView threadId={route.threadId} vessel={vessel} go={go} />;
  if (route.page === 'new-dm')
    return vessel.vid === '' ? <MessageSomeone uid={vessel.uid} /> : <MessageVessel vessel={vessel} go={go} />;
  if (route.page === 'new-group') return <NewGroup vessel={vessel} go={go} />;
  return <ThreadList vessel={vessel} go={go} />;
}
