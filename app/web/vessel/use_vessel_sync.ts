// The vessel sync for the part of the page that shows a signed-in user's data: started for the
// user inside their feed, told when the feed becomes ready, stopped at sign-out or unmount.
//
//   useVesselSync({uid: user.uid, email: user.email, cloud: services.cloud});

import {useEffect, useRef} from 'react';

import type {CloudCallOptions} from '../cloud/cloud_write';
import type {TimerClock} from '../cloud/feed/backoff';
import {useFeed} from '../cloud/feed/FeedProvider';
import {VesselSync} from './sync';
import {dismissSyncNotice} from './sync_notice';

export interface UseVesselSyncOptions {
  /** The signed-in user; null while nobody is. */
  uid: string | null;
  email?: string | null;
  cloud?: CloudCallOptions;
  clock?: TimerClock;
}

export function useVesselSync({uid, email = null, cloud, clock}: UseVesselSyncOptions): void {
  const {status} = useFeed();
  const sync = useRef<VesselSync | null>(null);
  useEffect(() => {
    if (!uid) return;
    const running = new VesselSync({uid, email, cloud, clock}).start();
    sync.current = running;
    return () => {
      running.stop();
      if (sync.current === running) sync.current = null;
      dismissSyncNotice();
    };
  }, [uid, email, cloud, clock]);
  useEffect(() => {
    if (status === 'ready') sync.current?.feedReady();
  }, [status]);
}
