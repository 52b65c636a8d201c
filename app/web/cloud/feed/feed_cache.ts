// The feed's cache in local storage, per user: the last live state of each topic, so that screens
// show the last known documents at once after a restart, before (or without) a connection. It is
// best effort: an entry too large, a full storage or an unreadable one never reaches the user.

import {isRecord, type JsonRecord} from '../../base/json';
import type {KeyValueStore} from '../../base/storage';
import type {Position} from './frames';

export const CACHE_PREFIX = 'sw.feed.v1.';
export const CLIENT_ID_KEY = 'sw.feed.clientId';
export const CACHE_TOPIC_LIMIT = 262144;
export const CACHE_TOPICS_PER_USER = 40;

export interface CachedTopic extends Position {
  docs: {path: string; data: JsonRecord}[];
}

export class FeedCache {
  private readonly prefix: string;
  private readonly warned = new Set<string>();
  private readonly usable: boolean;

  constructor(
    uid: string,
    private readonly store: KeyValueStore,
    private readonly warn: (message: string) => void = (message) => console.warn(message),
  ) {
    this.prefix = `${CACHE_PREFIX}${uid}.`;
    this.usable = store.canRead(`${CACHE_PREFIX}__probe`);
  }

  get enabled(): boolean {
    return this.usable;
  }

  private get indexKey(): string {
    return `${this.prefix}__index`;
  }

  private index(): string[] {
    return this.store.list(this.indexKey).filter((topic): topic is string => typeof topic === 'string');
  }

  /** The cached state of a topic; null when none, or when what is stored is not one. */
  load(topic: string): CachedTopic | null {
    if (!this.usable) return null;
    const entry = this.store.json(this.prefix + topic);
    if (!isRecord(entry) || typeof entry.epoch !== 'string' || typeof entry.seq !== 'number') return null;
    if (!Array.isArray(entry.docs)) return null;
    const docs = entry.docs.filter(
      (doc): doc is {path: string; data: JsonRecord} =>
        isRecord(doc) && typeof doc.path === 'string' && isRecord(doc.data),
    );
    return {epoch: entry.epoch, seq: entry.seq, docs};
  }

  save(topic: string, entry: CachedTopic): void {
    if (!this.usable) return;
    const text = JSON.stringify(entry);
    if (text.length > CACHE_TOPIC_LIMIT) {
      this.store.remove(this.prefix + topic);
      this.writeIndex(this.index().filter((t) => t !== topic));
      if (!this.warned.has(topic)) {
        this.warned.add(topic);
        this.warn(`[feed] topic ${topic} too large to cache (${text.length} bytes)`);
      }
      return;
    }
    if (!this.store.trySetText(this.prefix + topic, text)) {
      this.clear();
      return;
    }
    const index = [...this.index().filter((t) => t !== topic), topic];
    while (index.length > CACHE_TOPICS_PER_USER) this.store.remove(this.prefix + (index.shift() as string));
    this.writeIndex(index);
  }

  private writeIndex(index: string[]): void {
    if (!this.store.trySetText(this.indexKey, JSON.stringify(index))) this.clear();
  }

  /** Removes every entry of this user and the index. */
  clear(): void {
    for (const key of this.store.keys()) if (key.startsWith(this.prefix)) this.store.remove(key);
  }
}

/** Removes every user's cached topics (at sign-out); the client id stays. */
export function removeFeedCaches(store: KeyValueStore): void {
  for (const key of store.keys()) if (key.startsWith(CACHE_PREFIX)) store.remove(key);
}

/** This installation's feed client id, made once. */
export function feedClientId(store: KeyValueStore, random: () => number = Math.random): string {
  const known = store.text(CLIENT_ID_KEY);
  if (known) return known;
  const made =
    typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
      ? crypto.randomUUID()
      : `c${Date.now().toString(36)}${Array.from({length: 6}, () => Math.floor(random() * 36).toString(36)).join('')}`;
  store.setText(CLIENT_ID_KEY, made);
  return made;
}
