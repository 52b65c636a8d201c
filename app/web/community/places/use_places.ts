// Live reads of the places the user belongs to, and of one place's posts, events and alarms.

import {useEffect, useState} from 'react';

import {localStore} from '../../base/storage';
import {onFeedQuerySnapshot} from '../../cloud/listeners';
import {type Place, type PlaceEvent, type PlaceKind, type Post, readEvent, readPlace, readPost} from './place_model';

const collectionOf = (kind: PlaceKind) => (kind === 'marina' ? 'marinas' : 'docks');

export function usePlaces(uid: string | null): {marinas: Place[]; docks: Place[]; loaded: boolean} {
  const [marinas, setMarinas] = useState<Place[] | null>(null);
  const [docks, setDocks] = useState<Place[] | null>(null);
  useEffect(() => {
    if (!uid) return;
    const where = [{field: 'participants', op: 'array-contains' as const, value: uid}];
    const stops = (['marina', 'dock'] as const).map((kind) =>
      onFeedQuerySnapshot(
        {collection: collectionOf(kind), where},
        (s) => {
          const places = s.docs.map((d) => readPlace(kind, d.id, d.data() ?? {}));
          (kind === 'marina' ? setMarinas : setDocks)(places);
        },
        () => (kind === 'marina' ? setMarinas : setDocks)([]),
      ),
    );
    return () => {
      for (const stop of stops) stop();
    };
  }, [uid]);
  return {marinas: marinas ?? [], docks: docks ?? [], loaded: marinas !== null && docks !== null};
}

export function usePosts(kind: PlaceKind, id: string): Post[] {
  const [posts, setPosts] = useState<Post[]>([]);
  useEffect(
    () =>
      onFeedQuerySnapshot(
        {collection: `${collectionOf(kind)}/${id}/posts`, orderBy: {field: 'createdAt', dir: 'desc'}, limit: 50},
        (s) => setPosts(s.docs.map((d) => readPost(d.id, d.data() ?? {}))),
        () => setPosts([]),
      ),
    [kind, id],
  );
  return posts;
}

export function useEvents(marinaId: string | null, now: number): PlaceEvent[] {
  const [events, setEvents] = useState<PlaceEvent[]>([]);
  const from = now - 31 * 864e5;
  // biome-ignore lint/correctness/useExhaustiveDependencies: the window starts when the view opens
  useEffect(() => {
    if (!marinaId) return;
    return onFeedQuerySnapshot(
      {
        collection: `marinas/${marinaId}/events`,
        where: [{field: 'startAt', op: '>=', value: from}],
        orderBy: {field: 'startAt', dir: 'asc'},
        limit: 25,
      },
      (s) => setEvents(s.docs.map((d) => readEvent(d.id, d.data() ?? {}))),
      () => setEvents([]),
    );
  }, [marinaId]);
  return events;
}

export const seenKey = (kind: PlaceKind, id: string) => `sw.social.seen.${kind}.${id}`;

/** When the user last opened the place's board; opening it now records the visit. */
export function useBoardVisit(kind: PlaceKind, id: string, now: () => number = Date.now): number {
  const [seen] = useState(() => Number(localStore.text(seenKey(kind, id)) ?? 0) || 0);
  useEffect(() => {
    localStore.setText(seenKey(kind, id), String(now()));
  }, [kind, id, now]);
  return seen;
}
