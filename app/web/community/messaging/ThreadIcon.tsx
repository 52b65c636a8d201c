// A conversation's mark in the list: the other person's photo in a direct message (🛥 while it
// has none), else the mark of its kind.

import {usePersonPhoto} from '../profile/use_person_photo';
import {otherPerson, type Thread, threadIcon} from './messaging_model';

export function ThreadIcon({thread, myUid}: {thread: Thread; myUid: string | null}) {
  const photo = usePersonPhoto(thread.kind === 'dm' ? otherPerson(thread, myUid) : null);
  if (photo) return <img className="community-photo community-photo-24" src={photo} alt="" />;
  return threadIcon(thread);
}
