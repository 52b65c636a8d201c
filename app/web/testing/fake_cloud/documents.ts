// The fake cloud's documents: JSON objects by path ("vehicles/v1"), each readable by everyone
// signed in or only by the users named when it was seeded. Every change, a test's seed, a route's
// write or a write "as another device", is told to the listeners (the feed sends it as patches).

import type {JsonRecord} from '../../base/json';
import {CloudFailure} from './reply';

interface Document {
  data: JsonRecord;
  readers?: ReadonlySet<string>;
}

export interface DocumentChange {
  path: string;
}

export class DocumentStore {
  private readonly documents = new Map<string, Document>();
  private readonly listeners = new Set<(change: DocumentChange) => void>();

  /** Sets a document (readable by `readers` only, when given). */
  seed(path: string, data: JsonRecord, readers?: string[]): void {
    this.documents.set(path, readers ? {data, readers: new Set(readers)} : {data});
    this.changed(path);
  }

  /** Sets a document keeping who may read it, or deletes it with null. */
  write(path: string, data: JsonRecord | null): void {
    if (data === null) {
      if (!this.documents.delete(path)) return;
    } else {
      const readers = this.documents.get(path)?.readers;
      this.documents.set(path, readers ? {data, readers} : {data});
    }
    this.changed(path);
  }

  /** Forgets every document, telling nobody (the fake is being reset). */
  clear(): void {
    this.documents.clear();
  }

  /** Hears of every change; answers the function that stops it. */
  onChange(listener: (change: DocumentChange) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** The document's data for `uid`; null when there is none; refused when `uid` may not read it. */
  read(uid: string, path: string): JsonRecord | null {
    const document = this.documents.get(path);
    if (!document) return null;
    if (document.readers && !document.readers.has(uid)) {
      throw new CloudFailure(403, 'forbidden', 'You do not have access to that.');
    }
    return document.data;
  }

  /** Whether a document is at `path`, whoever may read it. */
  has(path: string): boolean {
    return this.documents.has(path);
  }

  /** The document's data when `uid` may read it; null otherwise. */
  peek(uid: string, path: string): JsonRecord | null {
    const document = this.documents.get(path);
    if (!document || (document.readers && !document.readers.has(uid))) return null;
    return document.data;
  }

  /** Every document `uid` may read, by path. */
  readable(uid: string): {path: string; data: JsonRecord}[] {
    const found: {path: string; data: JsonRecord}[] = [];
    for (const [path, document] of [...this.documents].sort(([a], [b]) => a.localeCompare(b))) {
      if (!document.readers || document.readers.has(uid)) found.push({path, data: document.data});
    }
    return found;
  }

  /** The documents directly under `collection` that `uid` may read, by path. */
  list(uid: string, collection: string): {path: string; data: JsonRecord}[] {
    return this.readable(uid).filter(({path}) => {
      const rest = path.startsWith(`${collection}/`) ? path.slice(collection.length + 1) : null;
      return rest !== null && !rest.includes('/');
    });
  }

  private changed(path: string): void {
    for (const listener of [...this.listeners]) listener({path});
  }
}
