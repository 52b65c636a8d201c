// The vessels the signed-in user may see, as the cloud lists them: watched live through the feed
// (the vessels whose allowedUsers hold the uid), with the state the vessel chooser shows while it
// waits. A list that has not arrived 10 s after it was asked for counts as failed; one that
// arrives later still loads.

import {useCallback, useEffect, useRef, useState} from 'react';

import {type ListenerError, onFeedQuerySnapshot, requestFeedRetry} from '../cloud/listeners';
import type {Query} from '../cloud/query';
import type {DocumentSnapshot} from '../cloud/snapshots';

export const LIST_LOAD_LIMIT_MS = 10000;

export type VesselListStatus = 'loading' | 'loaded' | 'failed';

export interface VesselListState {
  status: VesselListStatus;
  vessels: DocumentSnapshot[];
  /** The cloud delivered the list incomplete. */
  partial: boolean;
  /** Why it failed, when it did. */
  error: ListenerError | null;
}

export const LOADING: VesselListState = {status: 'loading', vessels: [], partial: false, error: null};

export function vesselListQuery(uid: string): Query {
  return {collection: 'vehicles', where: [{field: 'allowedUsers', op: 'array-contains', value: uid}]};
}

const TIMED_OUT: ListenerError = {code: 'unavailable', message: 'The vessel list did not arrive in time.'};

/**
 * Watches the list; `changed` hears every state. Answers the function that stops watching. After
 * "Retry" (`fresh`), the failure the feed still holds when the watch joins it is not shown again:
 * another listener (the vessel sync) may keep the failed topic open until the feed has retried.
 */
export function watchVesselList(uid: string, changed: (state: VesselListState) => void, fresh = false): () => void {
  let loaded = false;
  let joining = fresh;
  const timer = setTimeout(() => {
    if (!loaded) changed({...LOADING, status: 'failed', error: TIMED_OUT});
  }, LIST_LOAD_LIMIT_MS);
  const stop = onFeedQuerySnapshot(
    vesselListQuery(uid),
    (snapshot) => {
      loaded = true;
      clearTimeout(timer);
      changed({status: 'loaded', vessels: snapshot.docs, partial: snapshot.partial, error: null});
    },
    (error) => {
      // A list already shown stays; the listener reports again when it recovers.
      if (!loaded && !joining) changed({...LOADING, status: 'failed', error});
    },
  );
  joining = false;
  return () => {
    clearTimeout(timer);
    stop();
  };
}

/** The list of the signed-in user and "Retry": the state starts over and the feed tries again. */
export function useVesselList(uid: string | null): {list: VesselListState; retry: () => void} {
  const [list, setList] = useState<VesselListState>(LOADING);
  const restart = useRef<() => void>(() => {});
  useEffect(() => {
    setList(LOADING);
    if (!uid) return;
    let stop = () => {};
    const begin = (fresh: boolean) => {
      stop();
      setList(LOADING);
      stop = watchVesselList(uid, setList, fresh);
    };
    restart.current = () => begin(true);
    begin(false);
    return () => {
      restart.current = () => {};
      stop();
    };
  }, [uid]);
  const retry = useCallback(() => {
    restart.current();
    requestFeedRetry();
  }, []);
  return {list, retry};
}
