// The fake cloud's feed: the sessions of the websocket and of its event-stream twin, the position
// of each user's topics (an epoch and a sequence number that grows with every patch), snapshots
// split into parts, patches after every document change, and the controls a test steers it with.
// Its log of received frames never holds a token.

import {EventEmitter} from 'node:events';

import {isRecord, type JsonRecord} from '../../../base/json';
import type {DocumentStore} from '../documents';
import {parseTopic, type TopicParams, topicContent} from './membership';

export type Via = 'websocket' | 'event-stream';

/** A frame the feed received, as logged: an "auth" frame's token is replaced by "[redacted]". */
export interface ReceivedFrame {
  session: string;
  uid: string;
  via: Via;
  frame: JsonRecord;
}

export interface LeaseAnswerBody {
  ok: boolean;
  leaseUntil?: number;
  disabled?: boolean;
  error?: string;
}

/** One connection's side as the feed sees it: the transport puts frames on the wire. */
export interface SessionWire {
  send(frame: JsonRecord): void;
  /** Ends the connection; the event stream cannot carry the code and just ends. */
  close(code: number, reason: string): void;
}

export class FeedSession {
  /** The topics it subscribed, with their parameters. */
  readonly topics = new Map<string, TopicParams>();
  client: string | null = null;
  app: string | null = null;
  open = true;

  constructor(
    readonly id: string,
    readonly uid: string,
    readonly via: Via,
    readonly wire: SessionWire,
  ) {}
}

interface Channel {
  uid: string;
  topic: string;
  epoch: string;
  seq: number;
  docs: Map<string, JsonRecord>;
  params: TopicParams;
  /** The latest patches, for a subscription that asks for the changes since a position. */
  history: {seq: number; ops: {path: string; data: JsonRecord | null}[]}[];
}

const HISTORY_LIMIT = 200;

export class FakeFeed {
  /** Every frame received, in order, tokens redacted. */
  readonly received: ReceivedFrame[] = [];
  /** Every session opened, in order (open ones have `open` true). */
  readonly sessions: FeedSession[] = [];
  /** Documents per snapshot part; a topic with more goes in several parts. */
  partSize = Number.POSITIVE_INFINITY;
  /** Whether pings get their pong. */
  answerPings = true;
  /** The answer to a lease, or null for none (the client's deadline then passes). */
  leaseAnswer: (uid: string, vid: string, leaseSec: number) => LeaseAnswerBody | null = (_uid, _vid, leaseSec) => ({
    ok: true,
    leaseUntil: Date.now() + leaseSec * 1000,
  });
  /** The sign-in address of a user, for the documents made out to an address (invitations). */
  emailOf: (uid: string) => string | null = () => null;
  private readonly channels = new Map<string, Channel>();
  private readonly partial = new Map<string, string[]>();
  private readonly failing = new Map<string, string[]>();
  private refusals: number[] = [];
  private disabled = false;
  private counter = 0;
  private readonly events = new EventEmitter();

  constructor(private readonly documents: DocumentStore) {
    documents.onChange(() => this.documentsChanged());
    this.events.setMaxListeners(0);
  }

  // ---- controls ----

  /** The next `times` websocket upgrades are refused with `status`. */
  refuseUpgrades(times: number, status = 503): void {
    this.refusals.push(...Array<number>(times).fill(status));
  }

  /** New connections are closed with 4403 (the event stream answers 403); open ones are closed now. */
  disable(): void {
    this.disabled = true;
    this.closeAll(4403, 'feed disabled');
  }

  enable(): void {
    this.disabled = false;
  }

  /** Closes every open connection (of `uid` only, when given) with `code`. */
  closeAll(code: number, reason = '', uid?: string): void {
    for (const session of this.openSessions(uid)) this.end(session, code, reason);
  }

  /** Snapshots of `topic` (any user's) leave out the documents of these top-level collections and say so. */
  leavePartial(topic: string, collections: string[]): void {
    if (collections.length === 0) this.partial.delete(topic);
    else this.partial.set(topic, [...collections]);
  }

  /** The next `times` subscriptions of `topic` (any user's) are answered with an error of `code`. */
  failSubscriptions(topic: string, code: string, times = 1): void {
    this.failing.set(topic, [...(this.failing.get(topic) ?? []), ...Array<string>(times).fill(code)]);
  }

  /** Starts `topic` anew for every user: subscribers get a patch of the new epoch. */
  newEpoch(topic: string): void {
    for (const channel of this.channels.values()) {
      if (channel.topic !== topic) continue;
      channel.epoch = this.nextEpoch();
      channel.seq = 1;
      channel.history = [];
      this.toSubscribers(channel, {t: 'patch', topic, epoch: channel.epoch, seq: 1, ops: []});
    }
  }

  /** Sends a frame as it is to every open session (of `uid` only, when given). */
  push(frame: unknown, uid?: string): void {
    for (const session of this.openSessions(uid)) session.wire.send(frame as JsonRecord);
  }

  /** The position `uid` holds of `topic`, once someone subscribed it. */
  position(uid: string, topic: string): {epoch: string; seq: number} | null {
    const channel = this.channels.get(channelKey(uid, topic));
    return channel ? {epoch: channel.epoch, seq: channel.seq} : null;
  }

  openSessions(uid?: string): FeedSession[] {
    return this.sessions.filter((s) => s.open && (uid === undefined || s.uid === uid));
  }

  /** Resolves once `check` holds, checking again after everything the feed does. */
  until<T>(check: () => T | null | undefined | false): Promise<T> {
    return new Promise((resolve) => {
      const test = () => {
        const value = check();
        if (!value) return false;
        this.events.off('change', test);
        resolve(value);
        return true;
      };
      if (!test()) this.events.on('change', test);
    });
  }

  /** The first received frame (already or later) that matches. */
  nextFrame(match: (frame: ReceivedFrame) => boolean, after = 0): Promise<ReceivedFrame> {
    return this.until(() => this.received.slice(after).find(match));
  }

  reset(): void {
    for (const session of this.openSessions()) this.end(session, 1012, 'reset');
    this.sessions.length = 0;
    this.received.length = 0;
    this.channels.clear();
    this.partial.clear();
    this.failing.clear();
    this.refusals = [];
    this.disabled = false;
    this.partSize = Number.POSITIVE_INFINITY;
    this.answerPings = true;
    this.leaseAnswer = (_uid, _vid, leaseSec) => ({ok: true, leaseUntil: Date.now() + leaseSec * 1000});
    this.changed();
  }

  // ---- what the transports call ----

  /** The status to refuse an upgrade with, or null to accept it. */
  takeRefusal(): number | null {
    return this.refusals.shift() ?? null;
  }

  get isDisabled(): boolean {
    return this.disabled;
  }

  /** A connection authenticated as `uid`: it gets its ready frame. */
  open(uid: string, via: Via, wire: SessionWire): FeedSession {
    const session = new FeedSession(`s${++this.counter}`, uid, via, wire);
    this.sessions.push(session);
    const ready: JsonRecord = {t: 'ready', uid, serverTime: Date.now()};
    if (via === 'event-stream') ready.session = session.id;
    wire.send(ready);
    this.changed();
    return session;
  }

  /** The connection ended from the other side. */
  gone(session: FeedSession): void {
    if (!session.open) return;
    session.open = false;
    this.changed();
  }

  /**
   * A frame from the client. Answers a close code when the frame is bad or its token does not
   * belong to the session's user; the transport closes with it.
   */
  receive(session: FeedSession, frame: unknown, uidOf: (token: string) => string | undefined): number | null {
    if (!isRecord(frame) || typeof frame.t !== 'string') return 4400;
    const logged = frame.t === 'auth' ? {...frame, token: '[redacted]'} : frame;
    this.received.push({session: session.id, uid: session.uid, via: session.via, frame: logged});
    try {
      switch (frame.t) {
        case 'ping':
          if (this.answerPings) session.wire.send({t: 'pong'});
          return null;
        case 'sub':
          this.subscribe(session, frame);
          return null;
        case 'unsub':
          session.topics.delete(String(frame.topic));
          return null;
        case 'auth':
          if (typeof frame.token !== 'string' || uidOf(frame.token) !== session.uid) return 4401;
          session.client = typeof frame.client === 'string' ? frame.client : null;
          session.app = typeof frame.app === 'string' ? frame.app : null;
          return null;
        case 'lease': {
          if (typeof frame.vid !== 'string' || typeof frame.leaseSec !== 'number') return 4400;
          const answer = this.leaseAnswer(session.uid, frame.vid, frame.leaseSec);
          if (answer) session.wire.send({t: 'lease_ack', vid: frame.vid, ...answer});
          return null;
        }
        default:
          return 4400;
      }
    } finally {
      this.changed();
    }
  }

  // ---- topics ----

  private subscribe(session: FeedSession, frame: JsonRecord): void {
    const topic = frame.topic;
    if (!parseTopic(topic)) {
      session.wire.send({t: 'error', code: 'bad_topic', message: `There is no topic ${String(topic)}.`});
      return;
    }
    const name = topic as string;
    const failure = this.failing.get(name)?.shift();
    if (failure) {
      session.wire.send({t: 'error', topic: name, code: failure, message: `The test failed ${name} with ${failure}.`});
      return;
    }
    const params = isRecord(frame.params) ? frame.params : undefined;
    const content = topicContent(this.documents, this.subscriber(session.uid), name, params);
    if (content.access === 'forbidden') {
      session.topics.delete(name);
      session.wire.send({t: 'error', topic: name, code: 'forbidden', message: 'You do not have access to that.'});
      return;
    }
    session.topics.set(name, params);
    const channel = this.channel(session.uid, name, params);
    // New parameters may bring documents in or take them out for the user's other connections too.
    const ops = this.refresh(channel);
    if (ops !== 'forbidden' && ops.length > 0) {
      const frame = {t: 'patch', topic: name, epoch: channel.epoch, seq: channel.seq, ops};
      for (const other of this.subscribers(channel)) if (other !== session) other.wire.send(frame);
    }
    const since = isRecord(frame.since) ? frame.since : null;
    const replay =
      since && since.epoch === channel.epoch && typeof since.seq === 'number' && since.seq <= channel.seq
        ? channel.history.filter((patch) => patch.seq > (since.seq as number))
        : null;
    const complete =
      replay !== null &&
      (since?.seq === channel.seq || (replay.length > 0 && replay[0]?.seq === (since?.seq as number) + 1));
    if (complete && replay) {
      for (const patch of replay) {
        session.wire.send({t: 'patch', topic: name, epoch: channel.epoch, seq: patch.seq, ops: patch.ops});
      }
    } else {
      this.sendSnapshot(session, channel);
    }
    session.wire.send({t: 'ready', topic: name, epoch: channel.epoch, seq: channel.seq});
  }

  private sendSnapshot(session: FeedSession, channel: Channel): void {
    const partial = this.partial.get(channel.topic) ?? [];
    const docs = [...channel.docs]
      .filter(([path]) => !partial.includes(path.split('/')[0] as string))
      .map(([path, data]) => ({path, data}));
    const size = Math.max(1, this.partSize);
    const parts = Math.max(1, Math.ceil(docs.length / size));
    for (let part = 1; part <= parts; part++) {
      const frame: JsonRecord = {
        t: 'snapshot',
        topic: channel.topic,
        epoch: channel.epoch,
        seq: channel.seq,
        docs: docs.slice((part - 1) * size, part * size),
      };
      if (parts > 1) Object.assign(frame, {parts, part});
      if (partial.length > 0) frame.partial = partial;
      session.wire.send(frame);
    }
  }

  private channel(uid: string, topic: string, params: TopicParams): Channel {
    const key = channelKey(uid, topic);
    let channel = this.channels.get(key);
    if (!channel) {
      channel = {uid, topic, epoch: this.nextEpoch(), seq: 0, docs: new Map(), params, history: []};
      this.channels.set(key, channel);
    }
    channel.params = params;
    return channel;
  }

  /** Reads the topic's documents again; answers the changes as operations (seq and history follow). */
  private refresh(channel: Channel): {path: string; data: JsonRecord | null}[] | 'forbidden' {
    const content = topicContent(this.documents, this.subscriber(channel.uid), channel.topic, channel.params);
    if (content.access === 'forbidden') return 'forbidden';
    const ops: {path: string; data: JsonRecord | null}[] = [];
    for (const [path, data] of content.docs) if (channel.docs.get(path) !== data) ops.push({path, data});
    for (const path of channel.docs.keys()) if (!content.docs.has(path)) ops.push({path, data: null});
    channel.docs = content.docs;
    if (ops.length > 0) {
      channel.seq++;
      channel.history.push({seq: channel.seq, ops});
      if (channel.history.length > HISTORY_LIMIT) channel.history.shift();
    }
    return ops;
  }

  private subscriber(uid: string): {uid: string; email: string | null} {
    return {uid, email: this.emailOf(uid)?.trim().toLowerCase() || null};
  }

  private documentsChanged(): void {
    for (const [key, channel] of this.channels) {
      const ops = this.refresh(channel);
      if (ops === 'forbidden') {
        this.channels.delete(key);
        for (const session of this.subscribers(channel)) {
          session.topics.delete(channel.topic);
          session.wire.send({
            t: 'error',
            topic: channel.topic,
            code: 'forbidden',
            message: 'You do not have access to that.',
          });
        }
      } else if (ops.length > 0) {
        this.toSubscribers(channel, {t: 'patch', topic: channel.topic, epoch: channel.epoch, seq: channel.seq, ops});
      }
    }
    this.changed();
  }

  private subscribers(channel: Channel): FeedSession[] {
    return this.openSessions(channel.uid).filter((s) => s.topics.has(channel.topic));
  }

  private toSubscribers(channel: Channel, frame: JsonRecord): void {
    for (const session of this.subscribers(channel)) session.wire.send(frame);
  }

  /** Closes one connection with `code`. */
  end(session: FeedSession, code: number, reason: string): void {
    if (!session.open) return;
    session.open = false;
    session.wire.close(code, reason);
    this.changed();
  }

  private nextEpoch(): string {
    return `e${++this.counter}`;
  }

  private changed(): void {
    this.events.emit('change');
  }
}

const channelKey = (uid: string, topic: string) => `${uid}\n${topic}`;
