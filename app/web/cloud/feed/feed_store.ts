// The feed's topic store: what the cloud has sent of each topic, the listeners that watch it and
// the holders that keep it subscribed. It applies the cloud's frames (snapshots in parts, patches,
// readiness, errors), re-subscribes where the cloud left a gap or failed, and saves live topics to
// the per-user cache. No React, no DOM: the connection hands it frames and gives it a link to send.

import type {JsonRecord} from '../../base/json';
import {mergeParams, type SubscriptionParams, sameParams, type Topic, topLevelOf} from '../topics';
import {DoublingSchedule, ERROR_RESUBSCRIBE_MS, GAP_RESUBSCRIBE_MS, PAGE_CLOCK, type TimerClock} from './backoff';
import type {FeedCache} from './feed_cache';
import type {FeedDoc, Position, ServerFrame} from './frames';

export type TopicStatus = 'cold' | 'cached' | 'live' | 'error';

export interface TopicError {
  code: string;
  message: string;
}

/** What listeners see of a topic. Every change makes a new view with a new document map. */
export interface TopicView {
  topic: Topic;
  status: TopicStatus;
  epoch: string | null;
  seq: number;
  docs: ReadonlyMap<string, JsonRecord>;
  error: TopicError | null;
  /** Grows with every change. */
  version: number;
  /** The top-level collections the cloud left incomplete in this topic, sorted. */
  gaps: readonly string[];
}

/** How the store asks the connection to (un)subscribe; the connection sends only while ready. */
export interface FeedLink {
  subscribe(topic: Topic, since: Position | undefined, params: SubscriptionParams | undefined): void;
  unsubscribe(topic: Topic): void;
}

export const CACHE_SAVE_DELAY_MS = 2000;

type Listener = (view: TopicView) => void;

interface PendingSnapshot extends Position {
  parts: number;
  have: Map<number, FeedDoc[]>;
  partial: Set<string>;
}

interface Entry {
  view: TopicView;
  listeners: Set<Listener>;
  /** In the order they were taken, so the last one's parameters win where they differ. */
  retainers: Map<symbol, SubscriptionParams | undefined>;
  merged: SubscriptionParams | undefined;
  pending: PendingSnapshot | null;
  gaps: Set<string>;
  erroring: boolean;
  gapRetry: DoublingSchedule;
  errorRetry: DoublingSchedule;
  saveTimer: ReturnType<typeof setTimeout> | undefined;
  /** The newest live view not yet written to the cache. */
  unsaved: TopicView | undefined;
}

const NO_DOCS: ReadonlyMap<string, JsonRecord> = new Map();

export function coldView(topic: Topic): TopicView {
  return {topic, status: 'cold', epoch: null, seq: 0, docs: NO_DOCS, error: null, version: 0, gaps: []};
}

export interface HeldTopic {
  topic: Topic;
  since: Position | undefined;
  params: SubscriptionParams | undefined;
}

export class FeedStore {
  private readonly entries = new Map<Topic, Entry>();
  private readonly clock: TimerClock;
  private readonly cache: FeedCache | null;

  constructor(
    private readonly link: FeedLink,
    options: {cache?: FeedCache | null; clock?: TimerClock} = {},
  ) {
    this.clock = options.clock ?? PAGE_CLOCK;
    this.cache = options.cache ?? null;
  }

  view(topic: Topic): TopicView {
    return this.entries.get(topic)?.view ?? coldView(topic);
  }

  isHeld(topic: Topic): boolean {
    return (this.entries.get(topic)?.retainers.size ?? 0) > 0;
  }

  /** Calls `listener` with every new view of the topic; answers the function that stops it. */
  listen(topic: Topic, listener: Listener): () => void {
    const entry = this.entry(topic);
    // A function may listen twice; each registration is its own.
    const own: Listener = (view) => listener(view);
    entry.listeners.add(own);
    return () => {
      entry.listeners.delete(own);
      this.dropIfUnused(topic, entry);
    };
  }

  /** Keeps the topic subscribed with `params` until the answered function releases it. */
  retain(topic: Topic, params?: SubscriptionParams): () => void {
    const entry = this.entry(topic);
    const holder = Symbol(topic);
    const first = entry.retainers.size === 0;
    entry.retainers.set(holder, params);
    const merged = mergeParams([...entry.retainers.values()]);
    if (first) {
      entry.merged = merged;
      this.loadCache(entry);
      this.link.subscribe(topic, positionOf(entry.view), merged);
    } else if (!sameParams(merged, entry.merged)) {
      entry.merged = merged;
      this.link.subscribe(topic, undefined, merged);
    }
    let released = false;
    return () => {
      if (released) return;
      released = true;
      entry.retainers.delete(holder);
      if (entry.retainers.size === 0) {
        this.flushSave(entry);
        entry.gapRetry.cancel();
        entry.errorRetry.cancel();
        entry.merged = undefined;
        this.link.unsubscribe(topic);
      } else {
        const after = mergeParams([...entry.retainers.values()]);
        if (!sameParams(after, entry.merged)) {
          entry.merged = after;
          this.link.subscribe(topic, undefined, after);
        }
      }
      this.dropIfUnused(topic, entry);
    };
  }

  /** The held topics with their cached positions and parameters, to subscribe on a new connection. */
  held(): HeldTopic[] {
    const held: HeldTopic[] = [];
    for (const [topic, entry] of this.entries) {
      if (entry.retainers.size > 0) held.push({topic, since: positionOf(entry.view), params: entry.merged});
    }
    return held;
  }

  /** Applies a frame of one topic; frames of topics nobody watches are ignored. */
  apply(frame: ServerFrame): void {
    if (!('topic' in frame) || frame.topic === undefined) return;
    const entry = this.entries.get(frame.topic);
    if (!entry) return;
    switch (frame.t) {
      case 'snapshot':
        this.applySnapshot(entry, frame);
        return;
      case 'patch':
        this.applyPatch(entry, frame);
        return;
      case 'topic_ready':
        this.applyReady(entry, frame);
        return;
      case 'error':
        this.applyError(entry, frame);
        return;
    }
  }

  /** The connection went: what was live is now only the last known state. */
  connectionLost(): void {
    for (const entry of this.entries.values()) {
      entry.pending = null;
      if (entry.view.status === 'live') this.change(entry, {status: 'cached'});
    }
  }

  /** Re-subscribes at once every held topic in error or with gaps, cancelling their waits. */
  resubscribeTroubled(): void {
    for (const entry of this.entries.values()) {
      if (entry.retainers.size === 0) continue;
      if (entry.view.status !== 'error' && entry.gaps.size === 0) continue;
      entry.gapRetry.cancel();
      entry.errorRetry.cancel();
      this.resubscribe(entry);
    }
  }

  /** Stops every timer (cache saves, re-subscribes); a store disposed of saves nothing more. */
  dispose(): void {
    for (const entry of this.entries.values()) {
      entry.gapRetry.cancel();
      entry.errorRetry.cancel();
      this.cancelSave(entry);
    }
  }

  private entry(topic: Topic): Entry {
    let entry = this.entries.get(topic);
    if (!entry) {
      entry = {
        view: coldView(topic),
        listeners: new Set(),
        retainers: new Map(),
        merged: undefined,
        pending: null,
        gaps: new Set(),
        erroring: false,
        gapRetry: new DoublingSchedule(GAP_RESUBSCRIBE_MS, this.clock),
        errorRetry: new DoublingSchedule(ERROR_RESUBSCRIBE_MS, this.clock),
        saveTimer: undefined,
        unsaved: undefined,
      };
      this.entries.set(topic, entry);
    }
    return entry;
  }

  private dropIfUnused(topic: Topic, entry: Entry): void {
    if (entry.listeners.size > 0 || entry.retainers.size > 0) return;
    entry.gapRetry.cancel();
    entry.errorRetry.cancel();
    this.flushSave(entry);
    if (this.entries.get(topic) === entry) this.entries.delete(topic);
  }

  private loadCache(entry: Entry): void {
    const view = entry.view;
    if (view.status === 'live' || view.epoch !== null) return;
    const cached = this.cache?.load(view.topic);
    if (!cached) return;
    this.change(entry, {
      status: 'cached',
      epoch: cached.epoch,
      seq: cached.seq,
      docs: new Map(cached.docs.map((doc) => [doc.path, doc.data])),
    });
  }

  private resubscribe(entry: Entry): void {
    if (entry.retainers.size > 0) this.link.subscribe(entry.view.topic, undefined, entry.merged);
  }

  private applySnapshot(entry: Entry, frame: ServerFrame & {t: 'snapshot'}): void {
    let docs: FeedDoc[];
    let gaps: Set<string>;
    if (frame.parts > 1) {
      let pending = entry.pending;
      if (!pending || pending.epoch !== frame.epoch || pending.seq !== frame.seq || pending.parts !== frame.parts) {
        pending = {epoch: frame.epoch, seq: frame.seq, parts: frame.parts, have: new Map(), partial: new Set()};
        entry.pending = pending;
      }
      pending.have.set(frame.part, frame.docs);
      for (const name of frame.partial) pending.partial.add(name);
      if (pending.have.size < pending.parts) return;
      docs = [];
      for (let part = 1; part <= pending.parts; part++) docs.push(...(pending.have.get(part) ?? []));
      gaps = pending.partial;
    } else {
      docs = frame.docs;
      gaps = new Set(frame.partial);
    }
    entry.pending = null;
    // What the cloud left incomplete stays as last known; everything else is the snapshot's.
    const next = new Map<string, JsonRecord>();
    for (const [path, data] of entry.view.docs) if (gaps.has(topLevelOf(path))) next.set(path, data);
    for (const doc of docs) {
      if (doc.data) next.set(doc.path, doc.data);
      else next.delete(doc.path);
    }
    const hadGaps = entry.gaps.size > 0;
    entry.gaps = gaps;
    if (gaps.size > 0) entry.gapRetry.schedule(() => this.resubscribe(entry));
    else if (hadGaps) entry.gapRetry.reset();
    entry.erroring = false;
    entry.errorRetry.reset();
    this.change(entry, {
      docs: next,
      epoch: frame.epoch,
      seq: frame.seq,
      status: entry.view.status === 'live' ? 'live' : 'cached',
      error: null,
      gaps: [...gaps].sort(),
    });
  }

  private applyPatch(entry: Entry, frame: ServerFrame & {t: 'patch'}): void {
    const view = entry.view;
    if (view.epoch === null) {
      this.resubscribe(entry);
      return;
    }
    if (frame.epoch !== view.epoch) {
      // The cloud started the topic anew: what this device holds no longer follows from it.
      entry.pending = null;
      entry.gaps = new Set();
      entry.gapRetry.reset();
      this.change(entry, {docs: new Map(), status: 'cold', epoch: null, seq: 0, gaps: []});
      this.resubscribe(entry);
      return;
    }
    if (frame.seq <= view.seq) return;
    const docs = new Map(view.docs);
    for (const op of frame.ops) {
      if (op.data) docs.set(op.path, op.data);
      else docs.delete(op.path);
    }
    this.change(entry, {docs, seq: frame.seq});
  }

  private applyReady(entry: Entry, frame: ServerFrame & {t: 'topic_ready'}): void {
    if (frame.epoch !== entry.view.epoch) {
      this.resubscribe(entry);
      return;
    }
    entry.erroring = false;
    entry.errorRetry.reset();
    this.change(entry, {status: 'live', seq: Math.max(frame.seq, entry.view.seq), error: null});
  }

  private applyError(entry: Entry, frame: ServerFrame & {t: 'error'}): void {
    const error = {code: frame.code, message: frame.message};
    if (frame.code === 'forbidden') {
      entry.pending = null;
      entry.gaps = new Set();
      entry.gapRetry.reset();
      entry.erroring = false;
      entry.errorRetry.reset();
      this.change(entry, {docs: new Map(), status: 'error', epoch: null, seq: 0, error, gaps: []});
      return;
    }
    this.change(entry, {status: 'error', error});
    if (frame.code === 'internal') {
      entry.erroring = true;
      entry.errorRetry.schedule(() => this.resubscribe(entry));
    }
  }

  private change(entry: Entry, changes: Partial<Omit<TopicView, 'topic' | 'version'>>): void {
    const view: TopicView = {...entry.view, ...changes, version: entry.view.version + 1};
    entry.view = view;
    for (const listener of [...entry.listeners]) listener(view);
    this.scheduleSave(entry);
  }

  // Only a live state is worth keeping; one the connection lost stays due, one the cloud took
  // back (a new epoch, a refusal) is no longer the topic's.
  private scheduleSave(entry: Entry): void {
    if (!this.cache) return;
    const view = entry.view;
    if (view.epoch === null) {
      this.cancelSave(entry);
      return;
    }
    if (view.status !== 'live') return;
    entry.unsaved = view;
    if (entry.saveTimer !== undefined) this.clock.clearTimeout(entry.saveTimer);
    entry.saveTimer = this.clock.setTimeout(() => {
      entry.saveTimer = undefined;
      this.save(entry);
    }, CACHE_SAVE_DELAY_MS);
  }

  private cancelSave(entry: Entry): void {
    if (entry.saveTimer !== undefined) this.clock.clearTimeout(entry.saveTimer);
    entry.saveTimer = undefined;
    entry.unsaved = undefined;
  }

  private flushSave(entry: Entry): void {
    if (entry.saveTimer === undefined) return;
    this.clock.clearTimeout(entry.saveTimer);
    entry.saveTimer = undefined;
    this.save(entry);
  }

  private save(entry: Entry): void {
    const view = entry.unsaved;
    entry.unsaved = undefined;
    if (!view || view.epoch === null) return;
    this.cache?.save(view.topic, {
      epoch: view.epoch,
      seq: view.seq,
      docs: [...view.docs].map(([path, data]) => ({path, data})),
    });
  }
}

function positionOf(view: TopicView): Position | undefined {
  return view.epoch === null ? undefined : {epoch: view.epoch, seq: view.seq};
}
