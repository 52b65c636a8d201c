// The fake feed's websocket: upgrades of "/api/feed?v=1" that offer the subprotocol "sw.feed.v1"
// and the ID token as "sw.token.{token}". The upgrade is logged like any call, never with its
// headers: the token travels in them.

import type {IncomingMessage} from 'node:http';
import type {Duplex} from 'node:stream';

import {WebSocketServer} from 'ws';

import type {LoggedCall} from '../reply';
import type {FakeFeed} from './fake_feed';

export const FEED_PATH = '/api/feed';
const FEED_PROTOCOL = 'sw.feed.v1';
const TOKEN_PREFIX = 'sw.token.';

export interface FeedUpgradeHost {
  feed: FakeFeed;
  uidOf(token: string): string | undefined;
  log(call: LoggedCall): void;
}

export class FeedSockets {
  private readonly server = new WebSocketServer({
    noServer: true,
    // Only the feed's own protocol is chosen: the token protocol is never echoed back.
    handleProtocols: (protocols) => (protocols.has(FEED_PROTOCOL) ? FEED_PROTOCOL : false),
  });

  constructor(private readonly host: FeedUpgradeHost) {}

  upgrade(request: IncomingMessage, socket: Duplex, head: Buffer): void {
    const url = new URL(request.url ?? '/', 'http://fake');
    const logged: LoggedCall = {method: 'GET', path: url.pathname, uid: null, body: null, status: 101};
    const refuse = (status: number) => {
      logged.status = status;
      this.host.log(logged);
      socket.end(`HTTP/1.1 ${status} Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    };
    if (url.pathname !== FEED_PATH || url.searchParams.get('v') !== '1') {
      refuse(404);
      return;
    }
    const refusal = this.host.feed.takeRefusal();
    if (refusal !== null) {
      refuse(refusal);
      return;
    }
    const offered = (request.headers['sec-websocket-protocol'] ?? '').split(',').map((p) => p.trim());
    if (!offered.includes(FEED_PROTOCOL)) {
      refuse(400);
      return;
    }
    const token = offered.find((p) => p.startsWith(TOKEN_PREFIX))?.slice(TOKEN_PREFIX.length) ?? '';
    const uid = token === '' ? undefined : this.host.uidOf(token);
    logged.uid = uid ?? null;
    this.host.log(logged);
    this.server.handleUpgrade(request, socket, head, (ws) => {
      if (uid === undefined) return ws.close(4401, 'bad token');
      if (this.host.feed.isDisabled) return ws.close(4403, 'feed disabled');
      const session = this.host.feed.open(uid, 'websocket', {
        send: (frame) => {
          if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(frame));
        },
        close: (code, reason) => ws.close(code, reason),
      });
      ws.on('message', (data, binary) => {
        let frame: unknown = null;
        try {
          frame = binary ? null : JSON.parse(data.toString('utf8'));
        } catch {
          frame = null;
        }
        const closeWith = this.host.feed.receive(session, frame, (t) => this.host.uidOf(t));
        if (closeWith !== null) {
          this.host.feed.gone(session);
          ws.close(closeWith, closeWith === 4401 ? 'bad token' : 'bad frame');
        }
      });
      ws.on('close', () => this.host.feed.gone(session));
      ws.on('error', () => this.host.feed.gone(session));
    });
  }

  close(): void {
    for (const client of this.server.clients) client.terminate();
    this.server.close();
  }
}
