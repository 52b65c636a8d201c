// Friends, friend watch and location sharing: invitations between a vessel and a person, the
// vessel's friend records, watch asks, the published position and its shares, and the searches
// for boats. Crew of the vessel (listed in its allowedUsers) act for it; the invited person acts
// on invitations and asks made out to them. Every change is a document write, so it reaches the
// feed. A test seeds invitations and asks with the helpers below and moves the clock to end them.

import {asList, isRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure, Reply} from '../reply';
import type {FakeCloud, Route} from '../server';

export interface CommunityState {
  now: () => number;
  /** Vessels the search finds: name, position, its invite token. */
  searchable: {id: string; name: string; token: string; crewUid: string}[];
  /** Boats the nearby query answers. */
  nearby: {id: string; name: string; lat: number; lon: number; visibility: string}[];
  /** Published positions by vessel. */
  positions: Map<string, JsonRecord>;
  /** The bodies of friend-accepted notices. */
  notices: JsonRecord[];
  nextId: number;
}

export const communityState = (cloud: FakeCloud) =>
  cloud.area<CommunityState>('community', () => ({
    now: () => Date.now(),
    searchable: [],
    nearby: [],
    positions: new Map(),
    notices: [],
    nextId: 1,
  }));

/** The vessel's crew, as a member of it (`asUid`) sees the vessel; none when they cannot see it. */
const crewOf = (cloud: FakeCloud, vid: string, asUid: string): string[] => {
  const doc = cloud.documents.peek(asUid, `vehicles/${vid}`);
  return doc ? asList(doc.allowedUsers).map(String) : [];
};

function crewCheck(cloud: FakeCloud, uid: string, vid: unknown): string {
  if (typeof vid !== 'string' || vid === '') throw new CloudFailure(400, 'bad_request', 'A vessel id is needed.');
  if (!crewOf(cloud, vid, uid).includes(uid))
    throw new CloudFailure(403, 'forbidden', 'You are not crew on this vessel.');
  return vid;
}

const bodyOf = (body: unknown): JsonRecord => (isRecord(body) ? body : {});

/** Seeds an invitation from a vessel's crew member to a person; answers its id. */
export function seedFriendInvite(
  cloud: FakeCloud,
  invite: {vid: string; vehicleName?: string; invitedBy: string; friendUid: string; friendEmail?: string},
  {status = 'pending', expiresAt}: {status?: string; expiresAt?: number} = {},
): string {
  const state = communityState(cloud);
  const id = `inv${state.nextId++}`;
  const data: JsonRecord = {
    vehicleId: invite.vid,
    vehicleName: invite.vehicleName ?? '',
    invitedBy: invite.invitedBy,
    friendUid: invite.friendUid,
    friendEmail: invite.friendEmail ?? '',
    status,
    expiresAt: expiresAt ?? state.now() + 7 * 24 * 3600_000,
  };
  cloud.documents.seed(`friendInvites/${id}`, data, [...crewOf(cloud, invite.vid, invite.invitedBy), invite.friendUid]);
  if (status === 'accepted')
    addFriend(cloud, invite.vid, invite.invitedBy, invite.friendUid, data.friendEmail as string, id);
  return id;
}

function addFriend(cloud: FakeCloud, vid: string, crewUid: string, uid: string, email: string, inviteId: string): void {
  cloud.documents.seed(
    `vehicles/${vid}/friends/${uid}`,
    {email, categories: [], categoriesExpireAt: 0, autoAccept: false, inviteId, addedAt: communityState(cloud).now()},
    [...crewOf(cloud, vid, crewUid), uid],
  );
}

function invite(cloud: FakeCloud, uid: string, id: string): JsonRecord {
  const data = cloud.documents.peek(uid, `friendInvites/${id}`);
  if (!data) throw new CloudFailure(404, 'not_found', 'That invitation does not exist.');
  return data;
}

function ask(cloud: FakeCloud, uid: string, id: string): JsonRecord {
  const data = cloud.documents.peek(uid, `friendWatchAsks/${id}`);
  if (!data || data.friendUid !== uid) throw new CloudFailure(404, 'not_found', 'That request does not exist.');
  return data;
}

const WATCHABLE = ['anchor', 'flood', 'battery', 'presence'];
const UNTIL_OFF = 8_640_000_000_000_000;

function shareDoc(cloud: FakeCloud, vid: string, crewUid: string, id: string, data: JsonRecord, friend?: string): void {
  const readers = [...crewOf(cloud, vid, crewUid), ...(friend ? [friend] : [])];
  cloud.documents.seed(`vehicles/${vid}/locationShares/${id}`, data, readers);
}

/** Seeds a public link share of the vessel; answers its token. */
export function seedPublicShare(
  cloud: FakeCloud,
  vid: string,
  crewUid: string,
  expiresAt: number | null,
  token = 'a'.repeat(32),
): string {
  shareDoc(cloud, vid, crewUid, `pub_${token.slice(0, 6)}`, {
    kind: 'public',
    startedAt: communityState(cloud).now(),
    expiresAt,
    createdBy: crewUid,
    token,
  });
  return token;
}

export const routes: Route[] = [
  {
    method: 'POST',
    path: '/api/friend-invites/:id/accept',
    handle: ({uid, params}, cloud) => {
      const data = invite(cloud, uid, params.id as string);
      if (data.friendUid !== uid) throw new CloudFailure(403, 'forbidden', 'That invitation is not for you.');
      if ((data.expiresAt as number) <= communityState(cloud).now()) {
        throw new CloudFailure(410, 'expired', 'This invitation has expired.');
      }
      cloud.documents.write(`friendInvites/${params.id}`, {...data, status: 'accepted'});
      addFriend(
        cloud,
        data.vehicleId as string,
        data.invitedBy as string,
        uid,
        cloud.signIn.byUid(uid)?.email ?? '',
        params.id as string,
      );
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/friend-invites/:id/decline',
    handle: ({uid, params}, cloud) => {
      const data = invite(cloud, uid, params.id as string);
      cloud.documents.write(`friendInvites/${params.id}`, {...data, status: 'declined'});
      return {ok: true};
    },
  },
  {
    method: 'DELETE',
    path: '/api/vehicles/:vid/friends/:uid',
    handle: ({uid, params}, cloud) => {
      const vid = crewCheck(cloud, uid, params.vid);
      cloud.documents.write(`vehicles/${vid}/friends/${params.uid}`, null);
      return {ok: true};
    },
  },
  {
    method: 'PATCH',
    path: '/api/vehicles/:vid/friends/me',
    handle: ({uid, params, body}, cloud) => {
      const path = `vehicles/${params.vid}/friends/${uid}`;
      const data = cloud.documents.peek(uid, path);
      if (!data) throw new CloudFailure(404, 'not_found', 'You are not a friend of this vessel.');
      cloud.documents.write(path, {...data, autoAccept: bodyOf(body).autoAccept === true});
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/vehicles/:vid/friend-watch-asks',
    handle: ({uid, params, body}, cloud) => {
      const vid = crewCheck(cloud, uid, params.vid);
      const request = bodyOf(body);
      const friend = request.friendUid;
      if (typeof friend !== 'string' || !cloud.documents.has(`vehicles/${vid}/friends/${friend}`)) {
        throw new CloudFailure(400, 'not_a_friend', 'A watch can only be asked of a friend.');
      }
      const categories = asList(request.categories);
      if (categories.length === 0 || !categories.every((c) => WATCHABLE.includes(c as string))) {
        throw new CloudFailure(400, 'bad_categories', 'Those alerts can’t be watched by a friend.');
      }
      const state = communityState(cloud);
      const createdAt = state.now();
      const expiresAt = typeof request.durationMs === 'number' ? createdAt + request.durationMs : UNTIL_OFF;
      const id = `ask${state.nextId++}`;
      cloud.documents.seed(
        `friendWatchAsks/${id}`,
        {
          vehicleId: vid,
          vehicleName: request.vehicleName ?? '',
          askedBy: uid,
          friendUid: friend,
          friendEmail: request.friendEmail ?? '',
          categories,
          status: 'pending',
          createdAt,
          expiresAt,
        },
        [...crewOf(cloud, vid, uid), friend],
      );
      return {ask: {id, createdAt, expiresAt}};
    },
  },
  {
    method: 'POST',
    path: '/api/friend-watch-asks/:id/accept',
    handle: ({uid, params, body}, cloud) => {
      const data = ask(cloud, uid, params.id as string);
      const categories = asList(bodyOf(body).categories).filter((c) => asList(data.categories).includes(c));
      if (categories.length === 0) throw new CloudFailure(400, 'bad_categories', 'Pick at least one alert to watch.');
      cloud.documents.write(`friendWatchAsks/${params.id}`, {...data, status: 'accepted'});
      const friendPath = `vehicles/${data.vehicleId}/friends/${uid}`;
      const friend = cloud.documents.peek(uid, friendPath) ?? {};
      cloud.documents.write(friendPath, {
        ...friend,
        categories,
        categoriesExpireAt: data.expiresAt,
        ...(bodyOf(body).always === true ? {autoAccept: true} : {}),
      });
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/friend-watch-asks/:id/decline',
    handle: ({uid, params}, cloud) => {
      const data = ask(cloud, uid, params.id as string);
      cloud.documents.write(`friendWatchAsks/${params.id}`, {...data, status: 'declined'});
      return {ok: true};
    },
  },
  {
    method: 'GET',
    path: '/api/vessel/search',
    handle: ({query}, cloud) => {
      const q = (query.get('q') ?? '').toLowerCase();
      return {
        vessels: communityState(cloud)
          .searchable.filter((v) => v.name.toLowerCase().includes(q))
          .map((v) => ({id: v.id, name: v.name, distanceMeters: query.has('lat') ? 1000 : null, token: v.token})),
      };
    },
  },
  {
    method: 'POST',
    path: '/api/friends/invite',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crewCheck(cloud, uid, request.vid);
      const target = communityState(cloud).searchable.find((v) => v.token === request.token);
      if (!target) throw new CloudFailure(404, 'not_found', 'That vessel is no longer listed.');
      const friend = target.crewUid;
      if (!friend) throw new CloudFailure(409, 'no_crew', 'Nobody is aboard that vessel yet.');
      seedFriendInvite(cloud, {vid, invitedBy: uid, friendUid: friend});
      return {invited: true};
    },
  },
  {
    method: 'POST',
    path: '/api/messaging/friend-accepted',
    handle: ({body}, cloud) => {
      communityState(cloud).notices.push(bodyOf(body));
      return {ok: true};
    },
  },
  {
    method: 'PUT',
    path: '/api/location/position',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crewCheck(cloud, uid, request.vid);
      const {lat, lon, ts} = request;
      if (typeof lat !== 'number' || typeof lon !== 'number' || typeof ts !== 'number' || !Number.isInteger(ts)) {
        throw new CloudFailure(400, 'bad_position', 'A position needs lat, lon and a whole ts.');
      }
      communityState(cloud).positions.set(vid, {lat, lon, ts});
      return {ok: true};
    },
  },
  {
    method: 'DELETE',
    path: '/api/location/position',
    handle: ({uid, body}, cloud) => {
      const vid = crewCheck(cloud, uid, bodyOf(body).vid);
      communityState(cloud).positions.delete(vid);
      return {ok: true};
    },
  },
  {
    method: 'PUT',
    path: '/api/location/share/friend',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crewCheck(cloud, uid, request.vid);
      const friend = request.friendUid;
      if (typeof friend !== 'string' || !cloud.documents.has(`vehicles/${vid}/friends/${friend}`)) {
        throw new CloudFailure(400, 'not_a_friend', 'Only friends can be given your position.');
      }
      const expiresAt = request.expiresAt;
      if (expiresAt !== null && typeof expiresAt !== 'number') {
        throw new CloudFailure(400, 'bad_expiry', 'expiresAt must be a time or null.');
      }
      shareDoc(
        cloud,
        vid,
        uid,
        `f_${friend}`,
        {
          kind: 'friend',
          friendUid: friend,
          startedAt: communityState(cloud).now(),
          expiresAt,
          createdBy: uid,
          ...(typeof request.email === 'string' ? {email: request.email} : {}),
        },
        friend,
      );
      return {ok: true};
    },
  },
  {
    method: 'DELETE',
    path: '/api/location/share/friend',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crewCheck(cloud, uid, request.vid);
      cloud.documents.write(`vehicles/${vid}/locationShares/${request.shareId}`, null);
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/location/share/revoke',
    handle: ({uid, body}, cloud) => {
      const request = bodyOf(body);
      const vid = crewCheck(cloud, uid, request.vid);
      const found = cloud.documents
        .list(uid, `vehicles/${vid}/locationShares`)
        .find((d) => d.data.kind === 'public' && d.data.token === request.token);
      if (!found) return {revoked: false};
      cloud.documents.write(found.path, null);
      return {revoked: true};
    },
  },
  {
    method: 'GET',
    path: '/api/location/discovery/nearby',
    handle: ({query}, cloud) => {
      if (!query.has('lat') || !query.has('lon') || !query.has('miles')) return new Reply(400, {error: 'bad query'});
      return {boats: communityState(cloud).nearby};
    },
  },
];
