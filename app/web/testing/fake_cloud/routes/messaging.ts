// Messaging, blocks and reports: sending writes the message under its thread (making the thread
// when it is new), so the feed carries it; blocks of a vessel land in its messagingBlocks; account
// blocks and reports are kept in `messagingState` for a test to read; a new group is a thread the
// owner's crew reads, with the chosen vessels invited. The rules are this fake's own: a sender
// must be crew of the vessel it sends from.

import {asList, isRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

export interface MessagingState {
  now: () => number;
  accountBlocks: Map<string, JsonRecord[]>;
  reports: JsonRecord[];
  /** Report targets already reported, by JSON text. */
  reported: Set<string>;
  calls: {op: string; body: JsonRecord}[];
  nextId: number;
}

export const messagingState = (cloud: FakeCloud) =>
  cloud.area<MessagingState>('messaging', () => ({
    now: () => Date.now(),
    accountBlocks: new Map(),
    reports: [],
    reported: new Set(),
    calls: [],
    nextId: 1,
  }));

const bodyOf = (body: unknown): JsonRecord => (isRecord(body) ? body : {});

function crew(cloud: FakeCloud, uid: string, vid: unknown): string {
  if (typeof vid !== 'string' || vid === '') throw new CloudFailure(400, 'bad_request', 'A vessel id is needed.');
  const doc = cloud.documents.peek(uid, `vehicles/${vid}`);
  if (!doc || !asList(doc.allowedUsers).includes(uid)) {
    throw new CloudFailure(403, 'forbidden', 'You are not crew on this vessel.');
  }
  return vid;
}

const crewOf = (cloud: FakeCloud, uid: string, vid: string) =>
  asList(cloud.documents.peek(uid, `vehicles/${vid}`)?.allowedUsers).map(String);

/** An operation that only records what it was sent and answers ok. */
const recorded = (op: string): Route => ({
  method: 'POST',
  path: `/api/messaging/${op}`,
  handle: ({uid, body}, cloud) => {
    const request = bodyOf(body);
    if (request.vid !== undefined) crew(cloud, uid, request.vid);
    messagingState(cloud).calls.push({op, body: request});
    return {ok: true};
  },
});

/** People and vessels the messaging service resolves, keyed "vessel:{vid}" or "person:{uid}". */
export const reachable = (cloud: FakeCloud) =>
  cloud.area('messagingReachable', () => new Map<string, {threadId: string; name: string} | {reason: string}>());

/** The people aboard each vessel who take direct messages, by vid. */
export const aboard = (cloud: FakeCloud) =>
  cloud.area('messagingAboard', () => new Map<string, {uid: string; name: string}[]>());

function resolveAnswer(cloud: FakeCloud, key: string): JsonRecord {
  const found = reachable(cloud).get(key);
  if (!found) return {ok: false, reason: 'Cannot message that vessel.'};
  return 'reason' in found ? {ok: false, reason: found.reason} : {ok: true, ...found};
}

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/api/messaging/resolve',
    handle: ({query}, cloud) => resolveAnswer(cloud, `vessel:${query.get('target')}`),
  },
  {
    method: 'GET',
    path: '/api/messaging/resolve-person',
    handle: ({query}, cloud) => resolveAnswer(cloud, `person:${query.get('uid')}`),
  },
  {
    method: 'GET',
    path: '/api/messaging/dm-targets',
    handle: ({query}, cloud) => {
      messagingState(cloud).calls.push({op: 'dm-targets', body: Object.fromEntries(query)});
      return {ok: true, targets: aboard(cloud).get(query.get('targetVid') ?? '') ?? []};
    },
  },
  {
    method: 'POST',
    path: '/api/messaging/send',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const state = messagingState(cloud);
      const messageText = typeof request.text === 'string' ? request.text : '';
      if (messageText.trim() === '' || messageText.length > 2000) {
        return {ok: false, error: 'Messages are 1 to 2000 characters.'};
      }
      const vid = request.vid === undefined ? '' : crew(cloud, uid, request.vid);
      let threadId = typeof request.threadId === 'string' ? request.threadId : '';
      if (threadId === '') {
        const other = request.kind === 'dm' ? String(request.targetUid) : String(request.targetVehicleId ?? '');
        threadId = request.kind === 'crew' ? `crew_${vid}` : `t_${[vid || uid, other].sort().join('_')}`;
      }
      const path = `messageThreads/${threadId}`;
      const at = state.now();
      const participants = [uid, ...(vid ? crewOf(cloud, uid, vid) : [])];
      const known = cloud.documents.peek(uid, path);
      const thread = known ?? {
        kind: request.kind,
        vehicleIds: vid ? [vid] : [],
        participants: [...new Set(participants)],
      };
      cloud.documents.seed(path, {...thread, lastMessageAt: at}, asList(thread.participants).map(String));
      cloud.documents.seed(
        `${path}/messages/m${state.nextId++}`,
        {authorUid: uid, authorVehicleId: vid, text: messageText, sentAt: at},
        asList(thread.participants).map(String),
      );
      state.calls.push({op: 'send', body: request});
      return {ok: true, threadId};
    },
  },
  {
    method: 'POST',
    path: '/api/messaging/block',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crew(cloud, uid, request.vid);
      const blocked = request.blockedVid;
      if (typeof blocked !== 'string' || blocked === '') return {ok: false, error: 'Which vessel?'};
      cloud.documents.seed(
        `vehicles/${vid}/messagingBlocks/${blocked}`,
        {blockedAt: messagingState(cloud).now(), reported: request.report === true},
        crewOf(cloud, uid, vid),
      );
      messagingState(cloud).calls.push({op: 'block', body: request});
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/messaging/unblock',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crew(cloud, uid, request.vid);
      cloud.documents.write(`vehicles/${vid}/messagingBlocks/${request.blockedVid}`, null);
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/messaging/group',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crew(cloud, uid, request.vid);
      const state = messagingState(cloud);
      const threadId = `g${state.nextId++}`;
      const crewUids = crewOf(cloud, uid, vid);
      cloud.documents.seed(
        `messageThreads/${threadId}`,
        {
          kind: 'group',
          title: request.title,
          vehicleIds: [vid],
          invitedVids: asList(request.vehicleIds),
          ownerVid: vid,
          participants: crewUids,
          lastMessageAt: 0,
        },
        crewUids,
      );
      state.calls.push({op: 'group', body: request});
      return {ok: true, threadId};
    },
  },
  ...['group-invite', 'group-respond', 'group-remove', 'group-moderator', 'group-leave', 'sync-crew'].map(recorded),
  ...['hide', 'mutes', 'read', 'dm-opt-in'].map((op) => ({
    method: 'POST',
    path: `/api/messaging/${op}`,
    handle: ({body}: {body: unknown}, cloud: FakeCloud) => {
      messagingState(cloud).calls.push({op, body: bodyOf(body)});
      return {ok: true};
    },
  })),
  {
    method: 'GET',
    path: '/api/blocks',
    handle: ({uid}, cloud) => ({blocks: messagingState(cloud).accountBlocks.get(uid) ?? []}),
  },
  {
    method: 'POST',
    path: '/api/blocks',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const state = messagingState(cloud);
      const list = state.accountBlocks.get(uid) ?? [];
      const block =
        typeof request.vid === 'string'
          ? {key: `v:${request.vid}`, kind: 'vessel', vid: request.vid}
          : {key: `p:${request.uid}`, kind: 'person', uid: request.uid};
      state.accountBlocks.set(uid, [...list.filter((b) => b.key !== block.key), block]);
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/blocks/remove',
    handle: ({uid, body}, cloud) => {
      const state = messagingState(cloud);
      state.accountBlocks.set(
        uid,
        (state.accountBlocks.get(uid) ?? []).filter((b) => b.key !== bodyOf(body).key),
      );
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/reports',
    handle: ({body}, cloud) => {
      const request = bodyOf(body);
      const reasons = ['spam', 'harassment', 'inappropriate', 'other'];
      if (!isRecord(request.target) || !reasons.includes(request.reason as string)) {
        throw new CloudFailure(400, 'bad_report', 'That report is incomplete.');
      }
      const state = messagingState(cloud);
      const key = JSON.stringify(request.target);
      const already = state.reported.has(key);
      state.reported.add(key);
      state.reports.push(request);
      return {ok: true, already};
    },
  },
];
