// A page that runs the cloud feed and a live query listener for the browser test, built from the
// real modules: the browser's own WebSocket, fetch streams and storage.

import {localStore} from '../../base/storage';
import {eventStreamTransport} from '../../cloud/feed/event_stream_transport';
import {feedUrl} from '../../cloud/feed/FeedProvider';
import {Feed} from '../../cloud/feed/feed';
import {FeedCache, feedClientId} from '../../cloud/feed/feed_cache';
import {websocketTransport} from '../../cloud/feed/websocket_transport';
import {onFeedQuerySnapshot, setListenerFeed} from '../../cloud/listeners';
import {vesselListQuery} from '../../vessel/vessel_list';

declare global {
  interface Window {
    __feed?: {
      start(apiBase: string, uid: string, token: string): void;
      status(): string;
      names(): string[];
      retry(): void;
    };
  }
}

let feed: Feed | null = null;
let names: string[] = [];

window.__feed = {
  start(apiBase, uid, token) {
    feed = new Feed({
      url: feedUrl(apiBase),
      getIdToken: async () => token,
      clientId: feedClientId(localStore),
      appVersion: '1.0.119',
      transport: websocketTransport(),
      fallback: eventStreamTransport({apiBase}),
      cache: new FeedCache(uid, localStore),
      // Back-offs pass at once here; the feed's own rules are tested on fake time elsewhere.
      random: () => 0,
    });
    const current = feed;
    setListenerFeed({store: current.store, retry: () => current.retryNow()});
    onFeedQuerySnapshot(vesselListQuery(uid), (snapshot) => {
      names = snapshot.docs.map((doc) => String(doc.data()?.name));
    });
    current.start();
  },
  status: () => feed?.status ?? 'none',
  names: () => names,
  retry: () => feed?.retryNow(),
};
