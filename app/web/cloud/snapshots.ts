// The shapes in which documents reach their readers, one-off or live: a document snapshot and a
// query snapshot, in the style of a hosted document database.

import type {JsonRecord} from '../base/json';

export interface DocumentSnapshot {
  /** The last segment of the path. */
  id: string;
  ref: {path: string};
  exists(): boolean;
  data(): JsonRecord | undefined;
}

export interface QuerySnapshot {
  docs: DocumentSnapshot[];
  size: number;
  empty: boolean;
  /** The cloud delivered the query's top-level collection incomplete. */
  partial: boolean;
  forEach(visit: (doc: DocumentSnapshot) => void): void;
}

export function documentSnapshot(path: string, data: JsonRecord | undefined): DocumentSnapshot {
  return {
    id: path.slice(path.lastIndexOf('/') + 1),
    ref: {path},
    exists: () => data !== undefined,
    data: () => data,
  };
}

export function querySnapshot(docs: DocumentSnapshot[], partial = false): QuerySnapshot {
  return {
    docs,
    size: docs.length,
    empty: docs.length === 0,
    partial,
    forEach: (visit) => {
      for (const doc of docs) visit(doc);
    },
  };
}
