// Friend watch in the cloud: the asks a vessel made and those to the user, asking, accepting some or
// all of an ask's alerts, declining, and the boats whose asks the user accepts without being asked.

import {asFiniteNumber, isRecord, type JsonRecord} from '../../base/json';
import {cloudRead} from '../../cloud/cloud_read';
import {type CloudCallOptions, cloudWrite} from '../../cloud/cloud_write';
import {me, now, type Options, query} from './friend_calls';
import {type FriendBoat, FriendRefused, readAsk, type WatchAsk} from './friend_records';
import {UNTIL_OFF_END, watchAskProblem} from './watch';

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const time = (value: unknown) => asFiniteNumber(value) ?? 0;

// ---- reads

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

// ---- asks and answers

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

export async function setAutoAccept(vid: string, on: boolean, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(`/api/vehicles/${encodeURIComponent(vid)}/friends/me`, {autoAccept: on}, {method: 'PATCH'}, options);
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
