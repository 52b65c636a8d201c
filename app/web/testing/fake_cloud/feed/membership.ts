// Which documents the fake cloud puts in each feed topic, and who may subscribe. Written on its own
// terms (what a user may see), never from the front end's routing table, so that a fault there
// shows as a missing document instead of being mirrored here. An area whose documents a topic must
// carry adds a rule to USER_TOPIC_RULES.

import type {JsonRecord} from '../../../base/json';
import type {DocumentStore} from '../documents';

export type TopicParams = Record<string, unknown> | undefined;

export interface TopicContent {
  access: 'granted' | 'forbidden';
  docs: Map<string, JsonRecord>;
}

type Parsed =
  | {kind: 'user'}
  | {kind: 'vessel' | 'thread'; id: string}
  | {kind: 'place'; collection: string; id: string};

const ID = '[A-Za-z0-9_-]{1,128}';
const VESSEL = new RegExp(`^vessel:(${ID})$`);
const THREAD = new RegExp(`^thread:(${ID})$`);
const PLACE = new RegExp(`^place:(marina|dock):(${ID})$`);

export function parseTopic(topic: unknown): Parsed | null {
  if (typeof topic !== 'string') return null;
  if (topic === 'user') return {kind: 'user'};
  let match = VESSEL.exec(topic);
  if (match) return {kind: 'vessel', id: match[1] as string};
  match = THREAD.exec(topic);
  if (match) return {kind: 'thread', id: match[1] as string};
  match = PLACE.exec(topic);
  if (match) return {kind: 'place', collection: match[1] === 'marina' ? 'marinas' : 'docks', id: match[2] as string};
  return null;
}

const listed = (value: unknown, uid: string) => Array.isArray(value) && value.includes(uid);

/** Who subscribes: the user and their sign-in address (lower case; null when the account has none). */
export interface Subscriber {
  uid: string;
  email: string | null;
}

/** A rule of the user's own topic: does this document (path split in segments) belong to the subscriber's? */
type UserRule = (
  segments: string[],
  data: JsonRecord,
  uid: string,
  params: TopicParams,
  email: string | null,
) => boolean;

const ownDocument =
  (collection: string): UserRule =>
  ([first, id], _data, uid) =>
    first === collection && id === uid;

export const USER_TOPIC_RULES: UserRule[] = [
  ownDocument('users'),
  ownDocument('verifiedContacts'),
  ownDocument('messageReads'),
  ownDocument('messageMutes'),
  // The vessels the user is a member of.
  ([first], data, uid) => first === 'vehicles' && listed(data.allowedUsers, uid),
  ([first], data, uid) => first === 'messageThreads' && listed(data.participants, uid),
  // An invitation asked for by id (from a link), one made out to the user (by uid or by address), or
  // one the user sent.
  ([first, id], data, uid, params, email) =>
    first === 'invites' &&
    (params?.inviteId === id ||
      data.invitedUid === uid ||
      data.invitedBy === uid ||
      (email !== null && typeof data.inviteeEmail === 'string' && data.inviteeEmail.toLowerCase() === email)),
  ([first], data, uid) => first === 'facilityRequests' && data.uid === uid,
  // Places are public.
  ([first]) => first === 'marinas' || first === 'docks',
];

// A place is public, but a vessel's stays and service requests there (with their messages) are
// only for the crew of the vessel named in the record.
const VESSEL_RECORDS = new Set(['stays', 'serviceRequests']);

function placeDocumentVisible(
  store: DocumentStore,
  uid: string,
  prefix: string,
  path: string,
  data: JsonRecord,
): boolean {
  const [collection, id, ...below] = path.slice(prefix.length).split('/');
  if (collection === undefined || !VESSEL_RECORDS.has(collection)) return true;
  const record = below.length === 0 ? data : store.peek(uid, `${prefix}${collection}/${id}`);
  const vid = record?.vid;
  if (typeof vid !== 'string' || vid === '') return false;
  return listed(store.peek(uid, `vehicles/${vid}`)?.allowedUsers, uid);
}

/** What `uid` gets for `topic`: whether it may subscribe, and the documents the topic carries. */
export function topicContent(
  store: DocumentStore,
  subscriber: string | Subscriber,
  topic: string,
  params: TopicParams,
): TopicContent {
  const {uid, email} = typeof subscriber === 'string' ? {uid: subscriber, email: null} : subscriber;
  const parsed = parseTopic(topic);
  const docs = new Map<string, JsonRecord>();
  const forbidden = {access: 'forbidden', docs} as const;
  if (!parsed) return forbidden;
  const under = (prefix: string) => {
    for (const doc of store.readable(uid)) if (doc.path.startsWith(prefix)) docs.set(doc.path, doc.data);
  };
  switch (parsed.kind) {
    case 'user':
      for (const doc of store.readable(uid)) {
        const segments = doc.path.split('/');
        if (segments.length !== 2) continue;
        if (USER_TOPIC_RULES.some((rule) => rule(segments, doc.data, uid, params, email))) {
          docs.set(doc.path, doc.data);
        }
      }
      break;
    case 'vessel': {
      const vessel = store.peek(uid, `vehicles/${parsed.id}`);
      if (!vessel || !listed(vessel.allowedUsers, uid)) return forbidden;
      docs.set(`vehicles/${parsed.id}`, vessel);
      under(`vehicles/${parsed.id}/`);
      break;
    }
    case 'thread': {
      const thread = store.peek(uid, `messageThreads/${parsed.id}`);
      if (!thread || !listed(thread.participants, uid)) return forbidden;
      under(`messageThreads/${parsed.id}/messages/`);
      break;
    }
    case 'place': {
      const prefix = `${parsed.collection}/${parsed.id}/`;
      for (const doc of store.readable(uid)) {
        if (doc.path.startsWith(prefix) && placeDocumentVisible(store, uid, prefix, doc.path, doc.data)) {
          docs.set(doc.path, doc.data);
        }
      }
      break;
    }
  }
  return {access: 'granted', docs};
}
