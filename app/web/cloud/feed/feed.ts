// The feed connection of a signed-in user: one socket to the cloud (a websocket, or after repeated
// failed opens the event-stream fallback), authenticated by the ID token in its subprotocol,
// kept alive by pings, reconnected with back-off, paused while the page is hidden, and feeding the
// topic store, with the watch leases asked over it (feed_leases.ts). Every timer and transport
// callback belongs to one connection attempt; callbacks of an older attempt are ignored.

import {PAGE_CLOCK, reconnectDelay, type TimerClock} from './backoff';
import type {FeedCache} from './feed_cache';
import {FeedLeases, type LeaseAnswer} from './feed_leases';
import {type FeedLink, FeedStore} from './feed_store';
import {CLOSE, type ClientFrame, clientFrameText, parseServerFrame, type ServerFrame} from './frames';

export type FeedStatus = 'idle' | 'connecting' | 'ready' | 'backoff' | 'paused' | 'stopped';

export const FEED_PROTOCOL = 'sw.feed.v1';
export const TOKEN_PROTOCOL_PREFIX = 'sw.token.';

export const PING_INTERVAL_MS = 30000;
export const PONG_LIMIT_MS = 60000;
export const READY_DEADLINE_MS = 15000;
export const HIDDEN_PAUSE_MS = 5 * 60 * 1000;
export const STEADY_CONNECTION_MS = 60000;
export const FALLBACK_AFTER_FAILED_OPENS = 3;

export interface FeedSocketHandlers {
  /** One frame's text. */
  message(text: string): void;
  close(code: number, reason: string): void;
}

export interface FeedSocket {
  send(text: string): void;
  close(code: number, reason: string): void;
}

/** Opens a connection to `url` offering `protocols`; may throw. */
export type FeedTransport = (url: string, protocols: string[], handlers: FeedSocketHandlers) => FeedSocket;

export interface FeedOptions {
  /** "ws(s)://…/api/feed?v=1". */
  url: string;
  /** The signed-in user's ID token, fresh when asked; null when signed out. */
  getIdToken(forceRefresh: boolean): Promise<string | null>;
  clientId: string;
  appVersion: string;
  transport: FeedTransport;
  fallback: FeedTransport;
  cache?: FeedCache | null;
  clock?: TimerClock;
  random?: () => number;
}

type Timer = ReturnType<typeof setTimeout>;

export class Feed {
  readonly store: FeedStore;
  private state: FeedStatus = 'idle';
  private readonly statusListeners = new Set<(status: FeedStatus) => void>();
  private readonly clock: TimerClock;
  private readonly random: () => number;

  /** Advanced by every connect and by stop: callbacks of another attempt are stale. */
  private attempt = 0;
  private socket: FeedSocket | null = null;
  private subscribed = new Set<string>();
  private retries = 0;
  private failedOpens = 0;
  private useFallback = false;
  private everAuthenticated = false;
  private freshTokenNext = false;
  private readySince: number | null = null;
  private lastFrameAt = 0;
  private hidden = false;

  private connectTimer: Timer | undefined;
  private deadlineTimer: Timer | undefined;
  private pingTimer: Timer | undefined;
  private hiddenTimer: Timer | undefined;
  private readonly leases: FeedLeases;

  constructor(private readonly options: FeedOptions) {
    this.clock = options.clock ?? PAGE_CLOCK;
    this.random = options.random ?? Math.random;
    this.leases = new FeedLeases(this.clock);
    const link: FeedLink = {
      subscribe: (topic, since, params) => {
        const frame: ClientFrame = {t: 'sub', topic};
        if (since) frame.since = since;
        if (params) frame.params = params;
        if (this.send(frame)) this.subscribed.add(topic);
      },
      unsubscribe: (topic) => {
        if (this.subscribed.delete(topic)) this.send({t: 'unsub', topic});
      },
    };
    this.store = new FeedStore(link, {cache: options.cache ?? null, clock: this.clock});
  }

  get status(): FeedStatus {
    return this.state;
  }

  /** Whether later attempts use the event-stream fallback (for good, once chosen). */
  get onFallback(): boolean {
    return this.useFallback;
  }

  subscribeStatus(listener: (status: FeedStatus) => void): () => void {
    this.statusListeners.add(listener);
    return () => this.statusListeners.delete(listener);
  }

  start(): void {
    if (this.state !== 'idle') return;
    this.connect();
  }

  /** Ends the feed: every timer, the socket, pending leases; topics stay as last known. */
  stop(): void {
    if (this.state === 'stopped') return;
    this.attempt++;
    this.clearTimers();
    this.cancel(this.hiddenTimer);
    this.hiddenTimer = undefined;
    this.leases.answerAll('closed');
    const socket = this.socket;
    this.socket = null;
    this.subscribed.clear();
    closeQuietly(socket, CLOSE.normal, 'client stopped');
    this.store.connectionLost();
    this.store.dispose();
    this.setStatus('stopped');
  }

  /** From back-off or pause, reconnect now; when ready, re-subscribe the topics in trouble. */
  retryNow(): void {
    if (this.state === 'backoff' || this.state === 'paused') this.reconnectNow();
    else if (this.state === 'ready') this.store.resubscribeTroubled();
  }

  /** The page was hidden or shown again. */
  setHidden(hidden: boolean): void {
    this.hidden = hidden;
    this.cancel(this.hiddenTimer);
    this.hiddenTimer = undefined;
    if (hidden) {
      this.hiddenTimer = this.clock.setTimeout(() => {
        this.hiddenTimer = undefined;
        if (this.state === 'connecting' || this.state === 'ready') this.closeSocket(CLOSE.normal, 'hidden');
        else if (this.state === 'backoff') {
          this.cancel(this.connectTimer);
          this.connectTimer = undefined;
          this.setStatus('paused');
        }
      }, HIDDEN_PAUSE_MS);
    } else if (this.state === 'paused' || this.state === 'backoff') {
      this.reconnectNow();
    }
  }

  /** The browser is online again. */
  online(): void {
    if (this.state === 'paused' || this.state === 'backoff') this.reconnectNow();
  }

  /** The user's ID token changed: tell the cloud while connected. */
  reauthenticate(): void {
    if (this.state !== 'ready') return;
    const attempt = this.attempt;
    void this.options.getIdToken(false).then(
      (token) => {
        if (token && attempt === this.attempt && this.state === 'ready') {
          this.send({t: 'auth', token, client: this.options.clientId, app: this.options.appVersion});
        }
      },
      () => {},
    );
  }

  /** Asks for a watch lease on a vessel; answers the cloud's acknowledgement or why there was none. */
  lease(vid: string, seconds: number): Promise<LeaseAnswer> {
    if (this.state !== 'ready') return Promise.resolve({ok: false, error: 'not_connected'});
    return this.leases.ask(vid, () => this.send({t: 'lease', vid, leaseSec: seconds}));
  }

  private setStatus(status: FeedStatus): void {
    if (this.state === status) return;
    this.state = status;
    for (const listener of [...this.statusListeners]) listener(status);
  }

  private reconnectNow(): void {
    this.retries = 0;
    this.connect();
  }

  private connect(): void {
    this.cancel(this.connectTimer);
    this.connectTimer = undefined;
    this.socket = null;
    this.subscribed.clear();
    this.setStatus('connecting');
    if (this.failedOpens >= FALLBACK_AFTER_FAILED_OPENS) this.useFallback = true;
    const attempt = ++this.attempt;
    void this.open(attempt);
  }

  private async open(attempt: number): Promise<void> {
    let token: string | null;
    try {
      token = await this.options.getIdToken(this.freshTokenNext);
    } catch {
      token = null;
    }
    if (attempt !== this.attempt) return;
    if (!token) {
      this.closed(attempt, CLOSE.auth, 'no token');
      return;
    }
    const transport = this.useFallback ? this.options.fallback : this.options.transport;
    const handlers: FeedSocketHandlers = {
      message: (text) => {
        if (attempt === this.attempt) this.received(text);
      },
      close: (code, reason) => {
        if (attempt === this.attempt) this.closed(attempt, code, reason);
      },
    };
    try {
      const socket = transport(this.options.url, [FEED_PROTOCOL, `${TOKEN_PROTOCOL_PREFIX}${token}`], handlers);
      if (attempt !== this.attempt) return closeQuietly(socket, CLOSE.normal, 'stale');
      this.socket = socket;
    } catch {
      this.closed(attempt, CLOSE.transport, 'open failed');
      return;
    }
    this.deadlineTimer = this.clock.setTimeout(() => {
      if (attempt === this.attempt && this.state === 'connecting') this.closeSocket(CLOSE.normal, 'no ready');
    }, READY_DEADLINE_MS);
  }

  /** Closes our side and handles the close at once, whatever the socket reports later. */
  private closeSocket(code: number, reason: string): void {
    const socket = this.socket;
    const attempt = this.attempt;
    closeQuietly(socket, code, reason);
    this.closed(attempt, code, reason);
  }

  private closed(attempt: number, code: number, _reason: string): void {
    if (attempt !== this.attempt) return;
    // Whatever the old socket says from now on is stale.
    this.attempt++;
    const wasReady = this.state === 'ready';
    this.clearTimers();
    this.socket = null;
    this.subscribed.clear();
    this.store.connectionLost();
    this.leases.answerAll('closed');
    if (this.state === 'stopped') return;
    if (code === CLOSE.disabled) {
      this.store.dispose();
      this.setStatus('stopped');
      return;
    }
    if (!this.everAuthenticated || !wasReady) this.failedOpens++;
    this.freshTokenNext = code === CLOSE.auth;
    if (this.readySince !== null && this.clock.now() - this.readySince > STEADY_CONNECTION_MS) this.retries = 0;
    this.readySince = null;
    if (this.hidden) {
      this.setStatus('paused');
      return;
    }
    this.setStatus('backoff');
    const wait = reconnectDelay(this.retries, this.random, code === CLOSE.restarting);
    this.retries++;
    this.connectTimer = this.clock.setTimeout(() => {
      this.connectTimer = undefined;
      if (this.state === 'backoff') this.connect();
    }, wait);
  }

  private received(text: string): void {
    const frame = parseServerFrame(text);
    if (!frame) return;
    this.lastFrameAt = this.clock.now();
    switch (frame.t) {
      case 'pong':
        return;
      case 'ready':
        this.ready();
        return;
      case 'lease_ack':
        this.leases.acknowledged(frame);
        return;
      case 'error':
        if (frame.topic === undefined) return;
        this.store.apply(frame);
        return;
      default:
        this.store.apply(frame as ServerFrame);
        return;
    }
  }

  private ready(): void {
    if (this.state !== 'connecting') return;
    this.cancel(this.deadlineTimer);
    this.deadlineTimer = undefined;
    this.everAuthenticated = true;
    this.failedOpens = 0;
    this.readySince = this.clock.now();
    this.lastFrameAt = this.readySince;
    this.setStatus('ready');
    for (const held of this.store.held()) {
      const frame: ClientFrame = {t: 'sub', topic: held.topic};
      if (held.since) frame.since = held.since;
      if (held.params) frame.params = held.params;
      if (this.send(frame)) this.subscribed.add(held.topic);
    }
    this.schedulePing(this.attempt);
  }

  private schedulePing(attempt: number): void {
    this.pingTimer = this.clock.setTimeout(() => {
      if (attempt !== this.attempt || this.state !== 'ready') return;
      if (this.clock.now() - this.lastFrameAt >= PONG_LIMIT_MS) {
        this.closeSocket(CLOSE.normal, 'no pong');
        return;
      }
      this.send({t: 'ping'});
      this.schedulePing(attempt);
    }, PING_INTERVAL_MS);
  }

  /** Sends while ready; answers whether it did. */
  private send(frame: ClientFrame): boolean {
    if (this.state !== 'ready' || !this.socket) return false;
    try {
      this.socket.send(clientFrameText(frame));
      return true;
    } catch {
      return false;
    }
  }

  private cancel(timer: Timer | undefined): void {
    if (timer !== undefined) this.clock.clearTimeout(timer);
  }

  private clearTimers(): void {
    for (const timer of [this.connectTimer, this.deadlineTimer, this.pingTimer]) this.cancel(timer);
    this.connectTimer = undefined;
    this.deadlineTimer = undefined;
    this.pingTimer = undefined;
  }
}

function closeQuietly(socket: FeedSocket | null, code: number, reason: string): void {
  try {
    socket?.close(code, reason);
  } catch {
    // Already closed.
  }
}
