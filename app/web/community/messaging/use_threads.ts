// Live conversation state: the user's threads with their read marks and mutes, the vessel's group
// invitations, and one thread's messages. Each subscription ends when its view closes; one that
// fails leaves its list empty.

import {useEffect, useState} from 'react';

import {asFiniteNumber, type JsonRecord} from '../../base/json';
import {onFeedQuerySnapshot, onFeedSnapshot} from '../../cloud/listeners';
import {
  isUnread,
  type Message,
  type Mutes,
  readMarks,
  readMessage,
  readMutes,
  readThread,
  type Thread,
  threadList,
} from './messaging_model';

export interface GroupInvite {
  threadId: string;
  title: string;
  fromVehicleId: string;
  invitedAt: number;
}

export interface ThreadsState {
  threads: Thread[];
  reads: Record<string, number>;
  mutes: Mutes;
  invites: GroupInvite[];
  unread: number;
}

export function useThreads(uid: string | null, vid: string): ThreadsState {
  const [threads, setThreads] = useState<Thread[]>([]);
  const [reads, setReads] = useState<Record<string, number>>({});
  const [mutes, setMutes] = useState<Mutes>(readMutes({}));
  const [invites, setInvites] = useState<GroupInvite[]>([]);

  useEffect(() => {
    if (!uid) return;
    const stops = [
      onFeedQuerySnapshot(
        {collection: 'messageThreads', where: [{field: 'participants', op: 'array-contains', value: uid}]},
        (snapshot) => setThreads(snapshot.docs.map((d) => readThread(d.id, d.data() ?? {}))),
        () => setThreads([]),
      ),
      onFeedSnapshot(
        `messageReads/${uid}`,
        (s) => setReads(readMarks(s.data())),
        () => setReads({}),
      ),
      onFeedSnapshot(
        `messageMutes/${uid}`,
        (s) => setMutes(readMutes(s.data())),
        () => setMutes(readMutes({})),
      ),
    ];
    return () => {
      for (const stop of stops) stop();
    };
  }, [uid]);

  useEffect(() => {
    if (!uid || vid === '') {
      setInvites([]);
      return;
    }
    return onFeedQuerySnapshot(
      {collection: `vehicles/${vid}/groupInvites`},
      (snapshot) =>
        setInvites(
          snapshot.docs.map((d) => {
            const data: JsonRecord = d.data() ?? {};
            return {
              threadId: typeof data.threadId === 'string' ? data.threadId : d.id,
              title: typeof data.title === 'string' && data.title !== '' ? data.title : 'Group',
              fromVehicleId: typeof data.fromVehicleId === 'string' ? data.fromVehicleId : '',
              invitedAt: asFiniteNumber(data.invitedAt) ?? 0,
            };
          }),
        ),
      () => setInvites([]),
    );
  }, [uid, vid]);

  const list = threadList(threads, vid);
  const unread = list.filter((t) => isUnread(t, reads)).length;
  return {threads: list, reads, mutes, invites, unread};
}

export function useMessages(threadId: string): {thread: Thread | null; messages: Message[]} {
  const [thread, setThread] = useState<Thread | null>(null);
  const [messages, setMessages] = useState<Message[]>([]);
  useEffect(
    () =>
      onFeedSnapshot(
        `messageThreads/${threadId}`,
        (s) => setThread(s.exists() ? readThread(threadId, s.data() ?? {}) : null),
        () => setThread(null),
      ),
    [threadId],
  );
  // The cloud refuses the messages of a thread that does not exist yet, and does not come back to a
  // refused topic: once the thread comes into being (the first message of a crew thread), they are
  // asked for again.
  const exists = thread !== null;
  // biome-ignore lint/correctness/useExhaustiveDependencies: the thread coming into being asks again
  useEffect(() => {
    return onFeedQuerySnapshot(
      {collection: `messageThreads/${threadId}/messages`},
      (s) => setMessages(s.docs.map((d) => readMessage(d.id, d.data() ?? {}))),
      () => setMessages([]),
    );
  }, [threadId, exists]);
  return {thread, messages};
}
