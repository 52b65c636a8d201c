// The number of conversations with something new, counted for the whole app while someone is
// signed in, so the Community tab's badge is right on every screen and not only once the
// Community view has been opened. It follows the user's threads and read marks live.

import {emitWindowEvent} from '../../base/events';
import {onFeedQuerySnapshot, onFeedSnapshot} from '../../cloud/listeners';
import {isUnread, readMarks, readThread, type Thread} from './messaging_model';

export function startUnreadCount(uid: string | null): () => void {
  if (!uid) return () => {};
  let threads: Thread[] = [];
  let reads: Record<string, number> = {};
  let announced = -1;
  const announce = () => {
    const count = threads.filter((thread) => isUnread(thread, reads)).length;
    if (count === announced) return;
    announced = count;
    emitWindowEvent('unread_conversations', count);
  };
  const stops = [
    onFeedQuerySnapshot(
      {collection: 'messageThreads', where: [{field: 'participants', op: 'array-contains', value: uid}]},
      (snapshot) => {
        threads = snapshot.docs.map((d) => readThread(d.id, d.data() ?? {}));
        announce();
      },
      () => {
        threads = [];
        announce();
      },
    ),
    onFeedSnapshot(
      `messageReads/${uid}`,
      (snapshot) => {
        reads = readMarks(snapshot.data());
        announce();
      },
      () => {
        reads = {};
        announce();
      },
    ),
  ];
  return () => {
    for (const stop of stops) stop();
    // Nobody signed in has nothing new.
    if (announced > 0) emitWindowEvent('unread_conversations', 0);
  };
}
