// Which feed topics can carry a document path, and the parameters a subscription sends so that the
// cloud includes the documents a listener asks for. The first segment of the path decides.

import {isRecord} from '../base/json';

/** "user", "vessel:{vid}", "thread:{id}", "place:marina:{id}" or "place:dock:{id}". */
export type Topic = string;

export const USER_TOPIC: Topic = 'user';

const TOPIC_ID = /^[A-Za-z0-9_-]{1,128}$/;

/** 1 to 128 characters of A-Z, a-z, 0-9, "_" and "-". */
export function isTopicId(id: string | undefined): id is string {
  return id !== undefined && TOPIC_ID.test(id);
}

const TOPIC =
  /^(?:user|vessel:[A-Za-z0-9_-]{1,128}|thread:[A-Za-z0-9_-]{1,128}|place:(?:marina|dock):[A-Za-z0-9_-]{1,128})$/;

export function isTopic(value: unknown): value is Topic {
  return typeof value === 'string' && TOPIC.test(value);
}

/** Collections that only the user's own topic carries, and only at their top two levels. */
const USER_COLLECTIONS = new Set([
  'users',
  'verifiedContacts',
  'messageReads',
  'invites',
  'messageMutes',
  'facilityRequests',
]);

const PLACES: Record<string, 'marina' | 'dock'> = {marinas: 'marina', docks: 'dock'};

/** The topics that can carry `path` (a document or a collection), in the order a listener tries them. */
export function topicsForPath(path: string): Topic[] {
  const segments = path.split('/');
  const [first, id, third] = segments;
  const depth = segments.length;
  if (first === undefined || first === '') return [];
  if (first === 'vehicles') {
    const vessel = isTopicId(id) ? [`vessel:${id}`] : [];
    if (depth === 1) return [USER_TOPIC];
    if (depth === 2) return [...vessel, USER_TOPIC];
    return vessel;
  }
  if (USER_COLLECTIONS.has(first)) return depth <= 2 ? [USER_TOPIC] : [];
  if (first === 'messageThreads') {
    if (depth <= 2) return [USER_TOPIC];
    return third === 'messages' && isTopicId(id) ? [`thread:${id}`] : [];
  }
  const place = PLACES[first];
  if (place) {
    if (depth <= 2) return [USER_TOPIC];
    return isTopicId(id) ? [`place:${place}:${id}`] : [];
  }
  return [];
}

/** The top-level collection of a path: its first segment. */
export function topLevelOf(path: string): string {
  const slash = path.indexOf('/');
  return slash < 0 ? path : path.slice(0, slash);
}

/** What a subscription asks the cloud to include besides the topic's own documents. */
export type SubscriptionParams = Record<string, unknown>;

/** A where clause as a listener's query holds it. */
export interface ParamClause {
  field: string;
  op: string;
  value: unknown;
}

const SCOPED_PLACE_COLLECTIONS = new Set(['alarms', 'stays', 'serviceRequests']);

/**
 * The parameters a listener on `path` sends: `where` is the query's clauses for a collection
 * listener. Undefined when the path needs none; ids that are not topic ids are never sent.
 */
export function subscriptionParams(path: string, where: readonly ParamClause[] = []): SubscriptionParams | undefined {
  const s = path.split('/');
  if (s[0] === 'vehicles' && s[2] === 'alarmEpisodes' && s.length === 4 && isTopicId(s[3])) {
    return {episodes: [s[3]]};
  }
  if (s[0] === 'invites' && s.length === 2 && isTopicId(s[1])) return {inviteId: s[1]};
  if (s[0] !== undefined && PLACES[s[0]] && isTopicId(s[1])) {
    if (s[2] === 'events' && s.length === 4 && isTopicId(s[3])) return {events: [s[3]]};
    if (s[2] === 'events' && s[4] === 'rsvps' && s.length === 6 && isTopicId(s[3]) && isTopicId(s[5])) {
      return {vid: s[5], events: [s[3]]};
    }
    if (s[2] === 'serviceRequests' && s[4] === 'messages' && s.length === 5 && isTopicId(s[3])) {
      return {requests: [s[3]]};
    }
    if (s.length === 3 && SCOPED_PLACE_COLLECTIONS.has(s[2] as string)) {
      const byVessel = where.find((c) => c.field === 'vid' && c.op === '==' && typeof c.value === 'string');
      if (byVessel && isTopicId(byVessel.value as string)) return {vid: byVessel.value};
    }
  }
  return undefined;
}

/**
 * The parameters of several listeners of one topic as one: lists are united, de-duplicated and
 * sorted; any other member takes the value of the last listener that gives it.
 */
export function mergeParams(all: readonly (SubscriptionParams | undefined)[]): SubscriptionParams | undefined {
  let merged: SubscriptionParams | undefined;
  for (const params of all) {
    if (!isRecord(params)) continue;
    merged ??= {};
    for (const [key, value] of Object.entries(params)) {
      const before = merged[key];
      if (Array.isArray(value) && Array.isArray(before)) merged[key] = [...before, ...value];
      else merged[key] = Array.isArray(value) ? [...value] : value;
    }
  }
  if (!merged) return undefined;
  for (const [key, value] of Object.entries(merged)) {
    if (Array.isArray(value)) merged[key] = [...new Set(value)].sort(compareMembers);
  }
  return merged;
}

function compareMembers(a: unknown, b: unknown): number {
  const x = String(a);
  const y = String(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

/** The same parameters, whatever the order of their members. */
export function sameParams(a: SubscriptionParams | undefined, b: SubscriptionParams | undefined): boolean {
  return canonical(a) === canonical(b);
}

function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (isRecord(value)) {
    const keys = Object.keys(value).sort();
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`).join(',')}}`;
  }
  return value === undefined ? 'undefined' : JSON.stringify(value);
}
