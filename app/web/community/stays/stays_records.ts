// The live records of one vessel under each marina it has stays or requests at: the service's
// lists lag behind the marina's own records, whose state staff move on as they answer.

import {useEffect, useMemo, useState} from 'react';

import type {JsonRecord} from '../../base/json';
import {onFeedQuerySnapshot} from '../../cloud/listeners';
import {mergeStays, readStay, type Stay} from './stays';

export interface LiveRecord {
  id: string;
  data: JsonRecord;
}

/** The vessel's documents in `marinas/{id}/{collection}` for each of `marinaIds`, by marina. */
export function useLiveMarinaRecords(
  collection: 'stays' | 'serviceRequests',
  marinaIds: readonly string[],
  vid: string,
): LiveRecord[] {
  // One subscription per distinct marina; the key keeps it from restarting on every new list.
  const key = [...new Set(marinaIds.filter((id) => id !== '' && !id.includes('/')))].sort().join('\n');
  const [byMarina, setByMarina] = useState<ReadonlyMap<string, LiveRecord[]>>(new Map());
  useEffect(() => {
    const ids = key === '' ? [] : key.split('\n');
    setByMarina(new Map());
    const stops = ids.map((marinaId) =>
      onFeedQuerySnapshot(
        {collection: `marinas/${marinaId}/${collection}`, where: [{field: 'vid', op: '==', value: vid}]},
        (snapshot) => {
          const records = snapshot.docs.map((doc) => ({id: doc.id, data: {marinaId, ...(doc.data() ?? {})}}));
          setByMarina((previous) => new Map(previous).set(marinaId, records));
        },
        // An unreadable marina leaves the service's list as it is.
        () => {},
      ),
    );
    return () => {
      for (const stop of stops) stop();
    };
  }, [collection, key, vid]);
  return useMemo(() => [...byMarina.values()].flat(), [byMarina]);
}

/** The service's list of stays with the live records of each marina concerned, in stay order. */
export function useLiveStays(listed: Stay[] | null, vid: string): Stay[] | null {
  const live = useLiveMarinaRecords(
    'stays',
    (listed ?? []).map((s) => s.marinaId),
    vid,
  );
  return useMemo(
    () =>
      listed &&
      mergeStays(
        listed,
        live.map((r) => readStay(r.id, r.data)),
      ),
    [listed, live],
  );
}
