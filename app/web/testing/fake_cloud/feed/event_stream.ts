// The fake feed's event-stream twin: GET "/api/feed/sse?v=1" holds the response open and writes
// each frame as one event; what the page sends arrives by the control call of the stream's
// session.

import type {ServerResponse} from 'node:http';

import type {FakeFeed, FeedSession} from './fake_feed';

export function openEventStream(feed: FakeFeed, uid: string, response: ServerResponse): FeedSession {
  response.writeHead(200, {
    'Content-Type': 'text/event-stream',
    'Cache-Control': 'no-cache',
    Connection: 'keep-alive',
  });
  // Headers go out at once, so the page sees the stream open before the first event.
  response.flushHeaders();
  const session = feed.open(uid, 'event-stream', {
    send: (frame) => {
      if (!response.writableEnded) response.write(`data: ${JSON.stringify(frame)}\n\n`);
    },
    close: () => response.end(),
  });
  response.on('close', () => feed.gone(session));
  return session;
}
