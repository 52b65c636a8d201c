// The collection queries of the data layer and their local evaluation over the documents a feed
// topic holds: filters, order and limit, as the cloud answers the same query.

import {isRecord, type JsonRecord} from '../base/json';

export const WHERE_OPS = ['==', '!=', 'in', 'array-contains', '>=', '>', '<=', '<'] as const;
export type WhereOp = (typeof WHERE_OPS)[number];

export interface WhereClause {
  /** A member name, or a dotted path into nested objects ("contact.mobile"). */
  field: string;
  op: WhereOp;
  value: unknown;
}

export interface Query {
  /** The path of a collection: "vehicles", "vehicles/v1/voyages". */
  collection: string;
  where?: WhereClause[];
  orderBy?: {field: string; dir?: 'asc' | 'desc'};
  limit?: number;
}

export interface PathDoc {
  path: string;
  data: JsonRecord;
}

/** The value at a dotted path; undefined where a step is missing. */
export function fieldValue(data: JsonRecord, field: string): unknown {
  let value: unknown = data;
  for (const step of field.split('.')) {
    if (!isRecord(value) || !Object.hasOwn(value, step)) return undefined;
    value = value[step];
  }
  return value;
}

/** Structural equality of JSON values. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((x, i) => sameValue(x, b[i]));
  if (isRecord(a) && isRecord(b)) {
    const keys = Object.keys(a);
    return keys.length === Object.keys(b).length && keys.every((k) => Object.hasOwn(b, k) && sameValue(a[k], b[k]));
  }
  return false;
}

// The ordinary comparisons of the values, as the cloud's store compares them.
const lessThan = (a: unknown, b: unknown) => (a as number) < (b as number);

function passes(data: JsonRecord, clause: WhereClause): boolean {
  const value = fieldValue(data, clause.field);
  if (value === undefined) return false;
  const wanted = clause.value;
  switch (clause.op) {
    case '==':
      return sameValue(value, wanted);
    case '!=':
      return !sameValue(value, wanted);
    case 'in':
      return Array.isArray(wanted) && wanted.some((w) => sameValue(value, w));
    case 'array-contains':
      return Array.isArray(value) && value.some((v) => sameValue(v, wanted));
    case '<':
      return lessThan(value, wanted);
    case '<=':
      return lessThan(value, wanted) || sameValue(value, wanted);
    case '>':
      return lessThan(wanted, value);
    case '>=':
      return lessThan(wanted, value) || sameValue(value, wanted);
    default:
      return false;
  }
}

/** The parent collection of a document path. */
export function parentOf(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

const byPath = (a: PathDoc, b: PathDoc) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);

function byField(field: string) {
  return (a: PathDoc, b: PathDoc) => {
    const x = fieldValue(a.data, field);
    const y = fieldValue(b.data, field);
    if (x === null && y !== null) return -1;
    if (y === null && x !== null) return 1;
    if (x !== null && y !== null) {
      if (lessThan(x, y)) return -1;
      if (lessThan(y, x)) return 1;
    }
    return byPath(a, b);
  };
}

/** The documents of `docs` that the query answers, in its order. */
export function evaluateQuery(query: Query, docs: Iterable<PathDoc>): PathDoc[] {
  const where = query.where ?? [];
  const order = query.orderBy;
  let found = [...docs].filter(
    (doc) =>
      parentOf(doc.path) === query.collection &&
      where.every((clause) => passes(doc.data, clause)) &&
      (order === undefined || fieldValue(doc.data, order.field) !== undefined),
  );
  found.sort(order ? byField(order.field) : byPath);
  if (order?.dir === 'desc') found.reverse();
  if (query.limit !== undefined) found = found.slice(0, Math.max(0, query.limit));
  return found;
}
