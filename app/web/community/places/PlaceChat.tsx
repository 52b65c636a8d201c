// A place's chat: the place's group conversation once it is in the user's inbox (its messages,
// each hidden from the user's view on "Hide", and the composer), else the way to the Chats.

import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {useBlocks} from '../messaging/block_set';
import {Composer} from '../messaging/Composer';
import {MessageList} from '../messaging/MessageList';
import {hideMessage, sendMessage} from '../messaging/messaging_api';
import {HIDE_FAILED, sendTargetOf, visibleMessages} from '../messaging/messaging_model';
import {useMessages} from '../messaging/use_threads';
import {type Place, placeThreadId} from './place_model';

export function PlaceChat({
  place,
  vessel,
  go,
  onLine,
}: {
  place: Place;
  vessel: CommunityVessel;
  go: GoSocial;
  onLine: (line: string) => void;
}) {
  const cloud = useCommunityCloud();
  const threadId = placeThreadId(place);
  const {thread, messages} = useMessages(threadId);
  const blocks = useBlocks(vessel.vid, cloud);
  if (!thread) {
    return (
      <div className="glass-card">
        <p>This conversation is not in your inbox yet.</p>
        <button type="button" className="btn-secondary" onClick={() => go({segment: 'chats', page: 'list'})}>
          Open Chats
        </button>
      </div>
    );
  }
  return (
    <div>
      <MessageList
        threadId={threadId}
        messages={visibleMessages(messages, vessel.uid, blocks)}
        me={{vid: vessel.vid, uid: vessel.uid}}
        onHide={(m) => void hideMessage(threadId, m.id, cloud).catch(() => onLine(HIDE_FAILED))}
      />
      {!vessel.isDemo && (
        <Composer
          send={async (text) => {
            await sendMessage(vessel.vid || null, sendTargetOf(thread, vessel.vid, vessel.uid), text, cloud);
          }}
        />
      )}
    </div>
  );
}
