// Under a friend of the vessel: whether the messaging service can reach them, with their photo
// and "Message", or why they cannot be messaged.

import {useEffect, useState} from 'react';

import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import {usePersonPhoto} from '../profile/use_person_photo';
import {type Resolved, resolvePerson} from './messaging_api';

export function FriendLine({vid, uid, go}: {vid: string; uid: string; go: GoSocial}) {
  const cloud = useCommunityCloud();
  const [resolved, setResolved] = useState<Resolved | null>(null);
  const photo = usePersonPhoto(uid);
  useEffect(() => {
    let live = true;
    void resolvePerson(vid, uid, cloud).then((r) => live && setResolved(r));
    return () => {
      live = false;
    };
  }, [vid, uid, cloud]);
  if (!resolved) return null;
  if (!resolved.ok) return <span className="community-note">{resolved.reason || 'Cannot message this person.'}</span>;
  return (
    <span className="community-row">
      {photo && <img className="community-photo community-photo-24" src={photo} alt="" />}
      <span>{resolved.name}</span>
      <button
        type="button"
        className="btn-secondary"
        disabled={resolved.threadId === ''}
        onClick={() => go({segment: 'chats', page: 'thread', threadId: resolved.threadId})}
      >
        Message
      </button>
    </span>
  );
}
