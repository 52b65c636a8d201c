// The fake cloud's documents: JSON objects by path ("vehicles/v1"), each readable by everyone
// signed in or only by the users named when it was seeded.

import type {JsonRecord} from '../../base/json';
import {CloudFailure} from './reply';

interface Document {
  data: JsonRecord;
  readers?: ReadonlySet<string>;
}

export class DocumentStore {
  private readonly documents = new Map<string, Document>();

  seed(path: string, data: JsonRecord, readers?: string[]): void {
    this.documents.set(path, readers ? {data, readers: new Set(readers)} : {data});
  }

  clear(): void {
    this.documents.clear();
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

  /** The documents directly under `collection` that `uid` may read, by path. */
  list(uid: string, collection: string): {path: string; data: JsonRecord}[] {
    const found: {path: string; data: JsonRecord}[] = [];
    for (const [path, document] of [...this.documents].sort(([a], [b]) => a.localeCompare(b))) {
      const rest = path.startsWith(`${collection}/`) ? path.slice(collection.length + 1) : null;
      if (rest === null || rest.includes('/')) continue;
      if (document.readers && !document.readers.has(uid)) continue;
      found.push({path, data: document.data});
    }
    return found;
  }
}
