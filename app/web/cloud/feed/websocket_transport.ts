// The feed over the page's WebSocket. A close of the browser's own (1006 for a broken transport)
// reaches the feed with its code; an error is followed by a close, which is what the feed acts on.

import type {FeedSocketHandlers, FeedTransport} from './feed';

export function websocketTransport(
  make: (url: string, protocols: string[]) => WebSocket = defaultSocket,
): FeedTransport {
  return (url: string, protocols: string[], handlers: FeedSocketHandlers) => {
    const socket = make(url, protocols);
    let closed = false;
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') handlers.message(event.data);
    };
    socket.onclose = (event) => {
      if (closed) return;
      closed = true;
      handlers.close(event.code, event.reason);
    };
    return {
      send: (text) => socket.send(text),
      close: (code, reason) => {
        closed = true;
        // The browser lets a page close only with 1000 or 3000..4999.
        const allowed = code === 1000 || (code >= 3000 && code <= 4999);
        socket.close(allowed ? code : 1000, reason.slice(0, 120));
      },
    };
  };
}

const defaultSocket = (url: string, protocols: string[]) => new WebSocket(url, protocols);
