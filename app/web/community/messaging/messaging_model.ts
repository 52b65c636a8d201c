// Conversations between vessels as the Chats segment reads them: threads and messages from their
// records, titles, sections, author labels, unread and muted marks, which messages show, what a
// vessel's settings allow, who may remove or promote whom in a group, where a message to a thread
// goes, and the composer's checks.

import {asFiniteNumber, asList, isRecord, type JsonRecord} from '../../base/json';

export type ThreadKind = 'crew' | 'vessel' | 'group' | 'dm';

export interface Thread {
  id: string;
  kind: ThreadKind;
  vehicleIds: string[];
  userIds: string[];
  title: string;
  participants: string[];
  lastMessageAt: number;
  names: Record<string, string>;
  ownerVid: string;
  moderatorVids: string[];
  invitedVids: string[];
}

export interface Message {
  id: string;
  authorUid: string;
  authorVehicleId: string;
  vesselName: string;
  userName: string;
  text: string;
  sentAt: number;
  deletedFor: string[];
  urgent: boolean;
}

const texts = (value: unknown) => asList(value).filter((v): v is string => typeof v === 'string');
const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function readThread(id: string, data: JsonRecord): Thread {
  const kind = ['crew', 'vessel', 'group', 'dm'].includes(data.kind as string) ? (data.kind as ThreadKind) : 'vessel';
  const names: Record<string, string> = {};
  if (isRecord(data.names)) for (const [k, v] of Object.entries(data.names)) if (typeof v === 'string') names[k] = v;
  return {
    id,
    kind,
    vehicleIds: texts(data.vehicleIds),
    userIds: texts(data.userIds),
    title: text(data.title),
    participants: texts(data.participants),
    lastMessageAt: asFiniteNumber(data.lastMessageAt) ?? 0,
    names,
    ownerVid: text(data.ownerVid),
    moderatorVids: texts(data.moderatorVids),
    invitedVids: texts(data.invitedVids),
  };
}

export function readMessage(id: string, data: JsonRecord): Message {
  return {
    id,
    authorUid: text(data.authorUid),
    authorVehicleId: text(data.authorVehicleId),
    vesselName: text(data.vesselName),
    userName: text(data.userName),
    text: text(data.text),
    sentAt: asFiniteNumber(data.sentAt) ?? 0,
    deletedFor: texts(data.deletedFor),
    urgent: data.urgent === true,
  };
}

export const crewThreadId = (vid: string) => `crew_${vid}`;

/** The person on the other side of a conversation: the first of its people who is not the user. */
export const otherPerson = (thread: Thread, myUid: string | null): string | null =>
  thread.userIds.find((u) => u !== myUid) ?? null;

export function threadTitle(thread: Thread, myVid: string, myUid: string | null): string {
  switch (thread.kind) {
    case 'crew':
      return 'Crew';
    case 'group':
      return thread.title || 'Group';
    case 'dm': {
      const person = otherPerson(thread, myUid);
      if (person && thread.names[person]) return thread.names[person] as string;
      const other = thread.vehicleIds.find((v) => v !== myVid);
      if (myVid === '' && other && thread.names[other]) return thread.names[other] as string;
      return 'Direct message';
    }
    default: {
      const other = thread.vehicleIds.find((v) => v !== myVid);
      if (other) return thread.names[other] || other;
      return 'Vessel';
    }
  }
}

export type Section = 'Places' | 'Crew' | 'Groups' | 'Direct';
export const SECTIONS: readonly Section[] = ['Places', 'Crew', 'Groups', 'Direct'];

export const isPlaceThread = (id: string) => id.startsWith('group_dock_') || id.startsWith('group_marina_');

export function threadSection(thread: Thread): Section {
  if (thread.kind === 'crew') return 'Crew';
  if (thread.kind === 'group') return isPlaceThread(thread.id) ? 'Places' : 'Groups';
  return 'Direct';
}

/** The mark of a conversation's kind; a direct message shows the person's photo when there is one. */
export function threadIcon(thread: Thread): string {
  if (thread.id.startsWith('group_dock_')) return '🛟';
  if (thread.id.startsWith('group_marina_') || thread.kind === 'crew') return '⚓';
  if (thread.kind === 'group') return '👥';
  return '🛥';
}

export function authorLabel(vesselName: string, userName: string): string {
  if (vesselName && userName) return `${vesselName} (${userName})`;
  return vesselName || userName || 'Unknown vessel';
}

/** Read marks: thread id → the `lastMessageAt` read; non-positive and non-numeric ones dropped. */
export function readMarks(data: unknown): Record<string, number> {
  const threads = isRecord(data) && isRecord(data.threads) ? data.threads : {};
  const marks: Record<string, number> = {};
  for (const [id, at] of Object.entries(threads)) {
    if (typeof at === 'number' && Number.isFinite(at) && at > 0) marks[id] = at;
  }
  return marks;
}

export const isUnread = (thread: Thread, reads: Record<string, number>) =>
  thread.lastMessageAt > (reads[thread.id] ?? 0);

export interface Mutes {
  threadIds: string[];
  vehicleIds: string[];
  userIds: string[];
}

export const MUTE_FAILED = 'Could not change mute.';
export const HIDE_FAILED = 'Could not hide.';

/** The mutes with one thread's mute turned over. */
export function withThreadMuteToggled(mutes: Mutes, threadId: string): Mutes {
  const muted = mutes.threadIds.includes(threadId);
  return {
    ...mutes,
    threadIds: muted ? mutes.threadIds.filter((id) => id !== threadId) : [...mutes.threadIds, threadId],
  };
}

export function readMutes(data: unknown): Mutes {
  const d = isRecord(data) ? data : {};
  return {threadIds: texts(d.threadIds), vehicleIds: texts(d.vehicleIds), userIds: texts(d.userIds)};
}

export function isMuted(mutes: Mutes, of: {threadId?: string; authorVehicleId?: string; authorUid?: string}): boolean {
  return (
    (of.threadId !== undefined && mutes.threadIds.includes(of.threadId)) ||
    (of.authorVehicleId !== undefined && mutes.vehicleIds.includes(of.authorVehicleId)) ||
    (of.authorUid !== undefined && mutes.userIds.includes(of.authorUid))
  );
}

export interface BlockSet {
  uids: ReadonlySet<string>;
  vids: ReadonlySet<string>;
}

export const NO_BLOCKS: BlockSet = {uids: new Set(), vids: new Set()};

/** Whether something by this author is hidden: a blocked person or vessel, unless marked urgent. */
export const isBlocked = (blocks: BlockSet, by: {uid: string; vid: string; urgent?: boolean}) =>
  !by.urgent && (blocks.uids.has(by.uid) || blocks.vids.has(by.vid));

/** The thread's messages that show for the user, in send order. */
export function visibleMessages(messages: readonly Message[], myUid: string | null, blocks: BlockSet): Message[] {
  return messages
    .filter((m) => !(myUid && m.deletedFor.includes(myUid)))
    .filter((m) => !isBlocked(blocks, {uid: m.authorUid, vid: m.authorVehicleId, urgent: m.urgent}))
    .sort((a, b) => a.sentAt - b.sentAt || (a.id < b.id ? -1 : 1));
}

/** The thread list: newest activity first, with the vessel's crew thread added when missing. */
export function threadList(threads: readonly Thread[], vid: string): Thread[] {
  const list = [...threads];
  if (vid !== '' && !list.some((t) => t.id === crewThreadId(vid))) {
    list.push(readThread(crewThreadId(vid), {kind: 'crew', vehicleIds: [vid]}));
  }
  return list.sort((a, b) => b.lastMessageAt - a.lastMessageAt);
}

/** The thread a conversation shows: the live one, or the vessel's crew thread before anyone wrote in it. */
export function shownThread(live: Thread | null, threadId: string, vid: string): Thread | null {
  if (live) return live;
  return threadId === crewThreadId(vid) ? readThread(threadId, {kind: 'crew'}) : null;
}

// ---- the vessel's messaging settings

export interface MessagingSettings {
  allowMessagesFrom: 'anyone' | 'radius' | 'friends' | 'nobody';
  disableExternalVessel: boolean;
  messagingCrewOnly: boolean;
  messagingAllOff: boolean;
}

export interface Permissions {
  crew: boolean;
  vessel: boolean;
  group: boolean;
  dm: boolean;
}

export function permissions(s: MessagingSettings): Permissions {
  if (s.messagingAllOff) return {crew: false, vessel: false, group: false, dm: false};
  if (s.messagingCrewOnly) return {crew: true, vessel: false, group: false, dm: false};
  return {
    crew: true,
    group: true,
    dm: true,
    vessel: !s.disableExternalVessel && s.allowMessagesFrom !== 'nobody',
  };
}

// ---- group roles

export type GroupRole = 'owner' | 'moderator' | 'member';

export function groupRole(thread: Thread, vid: string): GroupRole {
  if (thread.ownerVid === vid) return 'owner';
  return thread.moderatorVids.includes(vid) ? 'moderator' : 'member';
}

/** Whether vessel `me` may remove vessel `target` from the group. */
export function canRemove(thread: Thread, me: string, target: string): boolean {
  if (me === target) return false;
  const mine = groupRole(thread, me);
  const theirs = groupRole(thread, target);
  if (mine === 'member' || theirs === 'owner') return false;
  return !(mine === 'moderator' && theirs === 'moderator');
}

/** Only the owner makes or unmakes moderators, never of itself. */
export const canSetModerator = (thread: Thread, me: string, target: string) =>
  groupRole(thread, me) === 'owner' && me !== target;

export const groupMembers = (thread: Thread) => thread.vehicleIds.filter((v) => !thread.invitedVids.includes(v));

// ---- sending

export type SendTarget =
  | {kind: 'vessel' | 'crew'; targetVehicleId?: string}
  | {kind: 'group'; threadId: string}
  | {kind: 'dm'; targetUid: string; targetVehicleId: string};

/** Where a message to the thread goes: the group, the crew, or the other person or vessel in it. */
export function sendTargetOf(thread: Thread, myVid: string, myUid: string | null): SendTarget {
  switch (thread.kind) {
    case 'group':
      return {kind: 'group', threadId: thread.id};
    case 'crew':
      return {kind: 'crew'};
    case 'dm':
      return {
        kind: 'dm',
        targetUid: otherPerson(thread, myUid) ?? '',
        targetVehicleId: thread.vehicleIds.find((v) => v !== myVid) ?? '',
      };
    default:
      return {kind: 'vessel', targetVehicleId: thread.vehicleIds.find((v) => v !== myVid) ?? ''};
  }
}

// ---- composing

export const MESSAGE_LIMIT = 2000;
export const TYPE_FIRST = 'Type a message first.';
export const TOO_LONG = 'Messages are limited to 2000 characters.';

export function messageProblem(text: string): string | null {
  if (text.trim() === '') return TYPE_FIRST;
  if (text.length > MESSAGE_LIMIT) return TOO_LONG;
  return null;
}
