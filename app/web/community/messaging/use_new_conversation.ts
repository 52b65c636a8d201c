// What the pages that start a conversation read: the boats the user is a friend of, and who aboard
// each boat takes direct messages (asked per boat; a refusal is kept as its sentence).

import {useEffect, useState} from 'react';

import {messageOf} from '../../base/errors';
import {useCommunityCloud} from '../frame/community_cloud';
import type {FriendBoat} from '../friends/friend_records';
import {listFriendBoats} from '../friends/friends_api';
import {type DmTarget, dmTargets} from './messaging_api';

/** The boats `uid` is a friend of; null until read, none when the read fails. */
export function useFriendBoats(uid: string | null): FriendBoat[] | null {
  const cloud = useCommunityCloud();
  const [boats, setBoats] = useState<FriendBoat[] | null>(null);
  useEffect(() => {
    listFriendBoats({...cloud, uid}).then(setBoats, () => setBoats([]));
  }, [uid, cloud]);
  return boats;
}

/** By boat, the people aboard who take direct messages, or the sentence of a refused ask. */
export type Aboard = Record<string, DmTarget[] | string>;

/** Who is aboard each boat asked about, asking from the vessel `vid` (null: as a person). */
export function usePeopleAboard(vid: string | null): {aboard: Aboard; ask: (boatVid: string) => void} {
  const cloud = useCommunityCloud();
  const [aboard, setAboard] = useState<Aboard>({});
  const ask = (boatVid: string) =>
    void dmTargets(vid, boatVid, cloud).then(
      (list) => setAboard((all) => ({...all, [boatVid]: list})),
      (reason) => setAboard((all) => ({...all, [boatVid]: messageOf(reason)})),
    );
  return {aboard, ask};
}
