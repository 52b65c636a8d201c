// Friendship between a vessel and a person in the cloud: invitations, the vessel's friends, the
// boats a person is a friend of, friend-watch asks, location shares and the searches that find
// boats. Every change is a cloud call; reads go through the cloud's read path.

import {asFiniteNumber, isRecord, type JsonRecord} from '../../base/json';
import {cloudRead} from '../../cloud/cloud_read';
import {type CloudCallOptions, cloudWrite} from '../../cloud/cloud_write';
import {cloudSession} from '../../cloud/session';
import {isShareActive, type LocationShare, writeShareUntil} from './location_share';
import {UNTIL_OFF_END, type WatchCategory, watchAskProblem, watchCategories} from './watch';

/** A refusal made here, before anything is sent. */
export class FriendRefused extends Error {
  override name = 'FriendRefused';
}

type Options = CloudCallOptions & {uid?: string | null; now?: number};

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const time = (value: unknown) => asFiniteNumber(value) ?? 0;
const me = (options: Options) => (options.uid !== undefined ? options.uid : cloudSession().uid());
const now = (options: Options) => options.now ?? Date.now();

export interface FriendInvite {
  id: string;
  vehicleId: string;
  vehicleName: string;
  invitedBy: string;
  friendUid: string;
  friendEmail: string;
  status: string;
  expiresAt: number;
}

export interface VesselFriend {
  uid: string;
  email: string;
  categories: WatchCategory[];
  /** 0 for none. */
  categoriesExpireAt: number;
  autoAccept: boolean;
  inviteId: string;
  addedAt: number;
}

export interface WatchAsk {
  id: string;
  vehicleId: string;
  vehicleName: string;
  askedBy: string;
  friendUid: string;
  friendEmail: string;
  categories: WatchCategory[];
  status: string;
  createdAt: number;
  expiresAt: number;
}

/** A boat the user is a friend of. */
export interface FriendBoat {
  vid: string;
  name: string;
}

export function readInvite(id: string, data: JsonRecord): FriendInvite {
  return {
    id,
    vehicleId: text(data.vehicleId),
    vehicleName: text(data.vehicleName),
    invitedBy: text(data.invitedBy),
    friendUid: text(data.friendUid),
    friendEmail: text(data.friendEmail),
    status: text(data.status),
    expiresAt: time(data.expiresAt),
  };
}

export function readFriend(uid: string, data: JsonRecord): VesselFriend {
  return {
    uid,
    email: text(data.email),
    categories: watchCategories(data.categories),
    categoriesExpireAt: time(data.categoriesExpireAt),
    autoAccept: data.autoAccept === true,
    inviteId: text(data.inviteId),
    addedAt: time(data.addedAt),
  };
}

export function readAsk(id: string, data: JsonRecord): WatchAsk {
  return {
    id,
    vehicleId: text(data.vehicleId),
    vehicleName: text(data.vehicleName),
    askedBy: text(data.askedBy),
    friendUid: text(data.friendUid),
    friendEmail: text(data.friendEmail),
    categories: watchCategories(data.categories),
    status: text(data.status),
    createdAt: time(data.createdAt),
    expiresAt: time(data.expiresAt),
  };
}

const SHARE_TOKEN = /^[a-z2-7]{32}$/;

export function readShare(id: string, data: JsonRecord): LocationShare {
  const token = text(data.token);
  const expiresAt = data.expiresAt === null || data.expiresAt === undefined ? null : time(data.expiresAt);
  return {
    id,
    kind: data.kind === 'public' ? 'public' : 'friend',
    startedAt: time(data.startedAt),
    expiresAt,
    createdBy: text(data.createdBy),
    email: text(data.email),
    token: SHARE_TOKEN.test(token) ? token : '',
    friendUid: text(data.friendUid) || id,
  };
}

/** Whether a friend's watch is in force now. */
export const isWatching = (friend: VesselFriend, at: number) =>
  friend.categories.length > 0 && (friend.categoriesExpireAt === 0 || friend.categoriesExpireAt > at);

// ---- reads

async function query(collection: string, where: [string, '==', unknown][], options: CloudCallOptions) {
  const snapshot = await cloudRead.getDocs(
    {collection, where: where.map(([field, op, value]) => ({field, op, value}))},
    options,
  );
  return snapshot.docs.map((doc) => ({id: doc.id, data: doc.data() ?? {}}));
}

export async function listFriends(vid: string, options: CloudCallOptions = {}): Promise<VesselFriend[]> {
  return (await query(`vehicles/${vid}/friends`, [], options)).map(({id, data}) => readFriend(id, data));
}

/** The invitations the user sent for the vessel. */
export async function listMyInvites(vid: string, options: Options = {}): Promise<FriendInvite[]> {
  const uid = me(options);
  if (!uid) return [];
  const found = await query(
    'friendInvites',
    [
      ['vehicleId', '==', vid],
      ['invitedBy', '==', uid],
    ],
    options,
  );
  return found.map(({id, data}) => readInvite(id, data));
}

/** Pending invitations to the user that have not expired. */
export async function listInvitesToMe(options: Options = {}): Promise<FriendInvite[]> {
  const uid = me(options);
  if (!uid) return [];
  const at = now(options);
  const found = await query(
    'friendInvites',
    [
      ['friendUid', '==', uid],
      ['status', '==', 'pending'],
    ],
    options,
  );
  return found.map(({id, data}) => readInvite(id, data)).filter((invite) => invite.expiresAt > at);
}

/** The boats the user is a friend of: accepted invitations to them, one per vessel. */
export async function listFriendBoats(options: Options = {}): Promise<FriendBoat[]> {
  const uid = me(options);
  if (!uid) return [];
  const found = await query(
    'friendInvites',
    [
      ['friendUid', '==', uid],
      ['status', '==', 'accepted'],
    ],
    options,
  );
  const boats = new Map<string, FriendBoat>();
  for (const {id, data} of found) {
    const invite = readInvite(id, data);
    if (invite.vehicleId === '') continue;
    const known = boats.get(invite.vehicleId);
    if (!known || (known.name === '' && invite.vehicleName !== '')) {
      boats.set(invite.vehicleId, {vid: invite.vehicleId, name: invite.vehicleName});
    }
  }
  return [...boats.values()];
}

export async function listMyWatchAsks(vid: string, options: CloudCallOptions = {}): Promise<WatchAsk[]> {
  return (await query('friendWatchAsks', [['vehicleId', '==', vid]], options)).map(({id, data}) => readAsk(id, data));
}

export async function listWatchAsksToMe(options: Options = {}): Promise<WatchAsk[]> {
  const uid = me(options);
  if (!uid) return [];
  const at = now(options);
  const found = await query(
    'friendWatchAsks',
    [
      ['friendUid', '==', uid],
      ['status', '==', 'pending'],
    ],
    options,
  );
  return found.map(({id, data}) => readAsk(id, data)).filter((ask) => ask.expiresAt > at);
}

/** My friend record on each of the given boats whose `autoAccept` is on. */
export async function listAutoAcceptBoats(boats: readonly FriendBoat[], options: Options = {}): Promise<FriendBoat[]> {
  const uid = me(options);
  if (!uid) return [];
  const checked = await Promise.all(
    boats.map(async (boat) => {
      try {
        const snapshot = await cloudRead.get(`vehicles/${boat.vid}/friends/${uid}`, options);
        return snapshot.data()?.autoAccept === true ? boat : null;
      } catch {
        return null;
      }
    }),
  );
  return checked.filter((boat): boat is FriendBoat => boat !== null);
}

/** The vessel's shares, newest start first; notes on the device until when one is in force. */
export async function listLocationShares(vid: string, options: Options = {}): Promise<LocationShare[]> {
  const shares = (await query(`vehicles/${vid}/locationShares`, [], options))
    .map(({id, data}) => readShare(id, data))
    .sort((a, b) => b.startedAt - a.startedAt);
  writeShareUntil(shares, now(options));
  return shares;
}

export interface LivePosition {
  lat: number;
  lon: number;
  ts: number;
}

/** A vessel's published position; null when there is none or it is out of range. */
export async function readLivePosition(vid: string, options: CloudCallOptions = {}): Promise<LivePosition | null> {
  const data = (await cloudRead.get(`vehicles/${vid}/livePosition/current`, options)).data();
  if (!data) return null;
  const lat = asFiniteNumber(data.lat);
  const lon = asFiniteNumber(data.lon);
  if (lat === null || lon === null || Math.abs(lat) > 90 || Math.abs(lon) > 180) return null;
  return {lat, lon, ts: time(data.ts)};
}

// ---- invitations and friends

export const INVITE_EXPIRED = 'This invitation has expired. Ask them to send a new one.';

export async function acceptFriendInvite(
  invite: FriendInvite,
  options: Options & {vid?: string | null} = {},
): Promise<void> {
  if (!me(options)) throw new FriendRefused('Must be logged in');
  if (invite.expiresAt <= now(options)) throw new FriendRefused(INVITE_EXPIRED);
  await cloudWrite(`/api/friend-invites/${encodeURIComponent(invite.id)}/accept`, {}, {}, options);
  if (options.vid) {
    await cloudWrite(
      '/api/messaging/friend-accepted',
      {vid: options.vid, friendVehicleId: invite.vehicleId},
      {},
      options,
    );
  }
}

export async function declineFriendInvite(id: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(`/api/friend-invites/${encodeURIComponent(id)}/decline`, {}, {}, options);
}

export async function removeFriend(vid: string, uid: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(
    `/api/vehicles/${encodeURIComponent(vid)}/friends/${encodeURIComponent(uid)}`,
    undefined,
    {method: 'DELETE'},
    options,
  );
}

export async function setAutoAccept(vid: string, on: boolean, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(`/api/vehicles/${encodeURIComponent(vid)}/friends/me`, {autoAccept: on}, {method: 'PATCH'}, options);
}

// ---- friend watch

export async function askFriendWatch(
  vid: string,
  vesselName: string,
  friend: {uid: string; email: string},
  categories: readonly string[],
  windowMs: number | null,
  options: Options = {},
): Promise<{id: string; createdAt: number; expiresAt: number}> {
  const problem = watchAskProblem(friend.uid ? [friend.uid] : [], categories);
  if (problem) throw new FriendRefused(problem);
  const answer = await cloudWrite(
    `/api/vehicles/${encodeURIComponent(vid)}/friend-watch-asks`,
    {friendUid: friend.uid, friendEmail: friend.email, categories, durationMs: windowMs, vehicleName: vesselName},
    {},
    options,
  );
  const ask = isRecord(answer) && isRecord(answer.ask) ? answer.ask : {};
  return {
    id: text(ask.id),
    createdAt: time(ask.createdAt),
    expiresAt: windowMs === null ? UNTIL_OFF_END : time(ask.expiresAt),
  };
}

export async function acceptFriendWatch(
  ask: WatchAsk,
  chosen: readonly string[],
  {always = false, ...options}: Options & {always?: boolean} = {},
): Promise<void> {
  const categories = ask.categories.filter((c) => chosen.includes(c));
  if (categories.length === 0) throw new FriendRefused('Pick at least one alert to watch.');
  if (ask.expiresAt <= now(options)) throw new FriendRefused('This request has expired. Ask them to send a new one.');
  const body: JsonRecord = {categories};
  if (always) body.always = true;
  await cloudWrite(`/api/friend-watch-asks/${encodeURIComponent(ask.id)}/accept`, body, {}, options);
}

export async function declineFriendWatch(id: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(`/api/friend-watch-asks/${encodeURIComponent(id)}/decline`, {}, {}, options);
}

/**
 * Accepts, with all their categories and for always, every pending ask to the user from a boat
 * whose friend record for them says so; answers how many were accepted. Failures are skipped.
 */
export async function autoAcceptWatchAsks(
  asks: readonly WatchAsk[],
  autoBoats: readonly FriendBoat[],
  options: Options = {},
): Promise<number> {
  const auto = new Set(autoBoats.map((b) => b.vid));
  let accepted = 0;
  for (const ask of asks) {
    if (!auto.has(ask.vehicleId) || ask.status !== 'pending') continue;
    try {
      await acceptFriendWatch(ask, ask.categories, {...options, always: true});
      accepted += 1;
    } catch {
      // Left for the person to answer.
    }
  }
  return accepted;
}

// ---- finding boats

export interface FoundVessel {
  id: string;
  name: string;
  distanceMeters: number | null;
  token: string;
}

export async function searchVessels(
  q: string,
  near: {lat: number; lon: number} | null,
  options: Options = {},
): Promise<FoundVessel[]> {
  if (q.trim().length < 3 || !me(options)) return [];
  let path = `/api/vessel/search?q=${encodeURIComponent(q.trim())}`;
  if (near) path += `&lat=${near.lat}&lon=${near.lon}`;
  try {
    const answer = await cloudWrite(path, undefined, {method: 'GET'}, options);
    const vessels = isRecord(answer) && Array.isArray(answer.vessels) ? answer.vessels : [];
    return vessels.filter(isRecord).map((v) => ({
      id: text(v.id),
      name: text(v.name),
      distanceMeters: asFiniteNumber(v.distanceMeters),
      token: text(v.token),
    }));
  } catch {
    return [];
  }
}

/** "0.4 mi away" under a mile, else whole miles. */
export function milesAway(meters: number): string {
  const miles = meters / 1609.344;
  return `${meters < 1609 ? miles.toFixed(1) : Math.round(miles)} mi away`;
}

export async function inviteBySearch(vid: string, token: string, options: CloudCallOptions = {}): Promise<boolean> {
  const answer = await cloudWrite('/api/friends/invite', {vid, token}, {}, options);
  return isRecord(answer) && answer.invited === true;
}

export interface NearbyBoat {
  id: string;
  name: string;
  lat: number;
  lon: number;
  visibility: string;
}

export async function nearbyBoats(
  lat: number,
  lon: number,
  miles: number,
  options: CloudCallOptions = {},
): Promise<NearbyBoat[]> {
  try {
    const answer = await cloudWrite(
      `/api/location/discovery/nearby?lat=${lat}&lon=${lon}&miles=${miles}`,
      undefined,
      {method: 'GET'},
      options,
    );
    const boats = isRecord(answer) && Array.isArray(answer.boats) ? answer.boats : [];
    return boats.filter(isRecord).flatMap((b) => {
      const blat = asFiniteNumber(b.lat);
      const blon = asFiniteNumber(b.lon);
      if (blat === null || blon === null) return [];
      return [{id: text(b.id), name: text(b.name), lat: blat, lon: blon, visibility: text(b.visibility)}];
    });
  } catch {
    return [];
  }
}

// ---- position sharing

export async function publishPosition(
  vid: string,
  lat: number,
  lon: number,
  ts: number,
  options: CloudCallOptions = {},
): Promise<void> {
  await cloudWrite('/api/location/position', {vid, lat, lon, ts: Math.round(ts)}, {method: 'PUT'}, options);
}

export async function withdrawPosition(vid: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite('/api/location/position', {vid}, {method: 'DELETE'}, options);
}

export async function shareLocationWithFriend(
  vid: string,
  friendUid: string,
  email: string | null,
  expiresAt: number | null,
  options: CloudCallOptions = {},
): Promise<void> {
  const body: JsonRecord = {vid, friendUid};
  if (email) body.email = email;
  body.expiresAt = expiresAt === null ? null : Math.round(expiresAt);
  await cloudWrite('/api/location/share/friend', body, {method: 'PUT'}, options);
}

export async function stopFriendShare(vid: string, shareId: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite('/api/location/share/friend', {vid, shareId}, {method: 'DELETE'}, options);
}

export async function revokePublicLink(vid: string, token: string, options: CloudCallOptions = {}): Promise<void> {
  const answer = await cloudWrite('/api/location/share/revoke', {vid, token}, {}, options);
  if (!isRecord(answer) || answer.revoked !== true) throw new FriendRefused('Could not revoke the link.');
}

/**
 * Ends a share; when no other share is in force and the status page does not show the position,
 * withdraws the published position too (its failure is ignored).
 */
export async function stopShare(
  vid: string,
  share: LocationShare,
  others: readonly LocationShare[],
  statusPageShowsLocation: boolean,
  options: Options = {},
): Promise<void> {
  if (share.kind === 'public') await revokePublicLink(vid, share.token, options);
  else await stopFriendShare(vid, share.id, options);
  const at = now(options);
  const left = others.filter((s) => s.id !== share.id && isShareActive(s, at));
  writeShareUntil(left, at);
  if (left.length === 0 && !statusPageShowsLocation) {
    try {
      await withdrawPosition(vid, options);
    } catch {
      // The share has ended either way.
    }
  }
}
