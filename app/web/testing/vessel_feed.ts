// The cloud feed as the listeners of a jsdom test read it: a feed store set as theirs, into which
// a test delivers documents of one vessel's topic as the feed would, each delivery a new
// snapshot of them.
//
//   const feed = vesselFeed('v1');
//   feed.deliver([{path: 'vehicles/v1/sensorState/r1', data: {ts: 1}}]);
//   feed.stop();

import {act} from '@testing-library/react';

import {FeedStore} from '../cloud/feed/feed_store';
import type {ServerFrame} from '../cloud/feed/frames';
import {setListenerFeed} from '../cloud/listeners';

export interface VesselFeed {
  readonly store: FeedStore;
  deliver(docs: {path: string; data: Record<string, unknown>}[]): void;
  /** Takes the store away from the listeners again. */
  stop(): void;
}

export function vesselFeed(vid: string): VesselFeed {
  const store = new FeedStore({subscribe: () => {}, unsubscribe: () => {}});
  setListenerFeed({store, retry: () => {}});
  const topic = `vessel:${vid}`;
  let seq = 0;
  return {
    store,
    deliver(docs) {
      seq += 1;
      act(() => {
        store.apply({t: 'snapshot', topic, epoch: 'e1', seq, docs, parts: 1, part: 1, partial: []} as ServerFrame);
        store.apply({t: 'topic_ready', topic, epoch: 'e1', seq});
      });
    },
    stop: () => setListenerFeed(null),
  };
}
