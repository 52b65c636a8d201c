// The People segment's data: read on opening and after each action, each read on its own so that
// one failing leaves its section empty and the rest shown. Opening also accepts the watch asks of
// boats the user lets through automatically, and reads again when any was accepted. Each action
// reports in the segment's one status line and reads the lists again.

import {useCallback, useEffect, useState} from 'react';

import {messageOf} from '../../base/errors';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import type {FriendBoat, FriendInvite, VesselFriend, WatchAsk} from './friend_records';
import {listFriendBoats, listFriends, listInvitesToMe, listMyInvites} from './friends_api';
import {SOMETHING_WRONG} from './texts';
import {autoAcceptWatchAsks, listAutoAcceptBoats, listMyWatchAsks, listWatchAsksToMe} from './watch_api';

export interface PeopleData {
  loaded: boolean;
  invitesToMe: FriendInvite[];
  asksToMe: WatchAsk[];
  autoBoats: FriendBoat[];
  friendBoats: FriendBoat[];
  friends: VesselFriend[];
  myInvites: FriendInvite[];
  myAsks: WatchAsk[];
}

const EMPTY: PeopleData = {
  loaded: false,
  invitesToMe: [],
  asksToMe: [],
  autoBoats: [],
  friendBoats: [],
  friends: [],
  myInvites: [],
  myAsks: [],
};

const orNone = async <T>(read: () => Promise<T[]>): Promise<T[]> => {
  try {
    return await read();
  } catch {
    return [];
  }
};

async function readAll(vid: string, uid: string | null, cloud: CloudCallOptions): Promise<PeopleData> {
  if (!uid) return {...EMPTY, loaded: true};
  const withVessel = vid !== '';
  const [invitesToMe, asksToMe, friendBoats, friends, myInvites, myAsks] = await Promise.all([
    orNone(() => listInvitesToMe({...cloud, uid})),
    orNone(() => listWatchAsksToMe({...cloud, uid})),
    orNone(() => listFriendBoats({...cloud, uid})),
    withVessel ? orNone(() => listFriends(vid, cloud)) : Promise.resolve([]),
    withVessel ? orNone(() => listMyInvites(vid, {...cloud, uid})) : Promise.resolve([]),
    withVessel ? orNone(() => listMyWatchAsks(vid, cloud)) : Promise.resolve([]),
  ]);
  const autoBoats = await orNone(() => listAutoAcceptBoats(friendBoats, {...cloud, uid}));
  return {loaded: true, invitesToMe, asksToMe, autoBoats, friendBoats, friends, myInvites, myAsks};
}

export function usePeople(
  vid: string,
  uid: string | null,
  cloud: CloudCallOptions,
): {data: PeopleData; reload: () => Promise<void>} {
  const [data, setData] = useState<PeopleData>(EMPTY);

  const reload = useCallback(async () => {
    setData(await readAll(vid, uid, cloud));
  }, [vid, uid, cloud]);

  useEffect(() => {
    let live = true;
    void (async () => {
      let read = await readAll(vid, uid, cloud);
      if (uid && (await autoAcceptWatchAsks(read.asksToMe, read.autoBoats, {...cloud, uid})) > 0) {
        read = await readAll(vid, uid, cloud);
      }
      if (live) setData(read);
    })();
    return () => {
      live = false;
    };
  }, [vid, uid, cloud]);

  return {data, reload};
}

/** Runs an action: `done` in the status line once it worked, then the lists read again. */
export type Act = (work: () => Promise<unknown>, done: string) => Promise<void>;

/** The segment's status line and whether an action runs; one action at a time. */
export function usePeopleActions(reload: () => Promise<void>): {status: string | null; busy: boolean; act: Act} {
  const [status, setStatus] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const act: Act = async (work, done) => {
    setBusy(true);
    try {
      await work();
      setStatus(done);
      await reload();
    } catch (reason) {
      setStatus(messageOf(reason, SOMETHING_WRONG) || SOMETHING_WRONG);
    } finally {
      setBusy(false);
    }
  };
  return {status, busy, act};
}

/** A clock for the time-left texts, moving on every `periodMs`. */
export function useTicking(periodMs: number, now: () => number = Date.now): number {
  const [time, setTime] = useState(now);
  useEffect(() => {
    const timer = setInterval(() => setTime(now()), periodMs);
    return () => clearInterval(timer);
  }, [periodMs, now]);
  return time;
}
