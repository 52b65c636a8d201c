// The cloud data layer's calls: one-off reads of a document, or of a collection query with its
// filters, order and limit, answered for exactly the path or collection asked and only with what
// the caller may read. The query is evaluated here on its own, not with the front end's code.

import {isRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {Route} from '../server';

type Clause = [string, string, unknown];

function valueAt(data: JsonRecord, field: string): unknown {
  let value: unknown = data;
  for (const step of field.split('.')) {
    if (!isRecord(value) || !(step in value)) return undefined;
    value = value[step];
  }
  return value;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

const TESTS: Record<string, (value: unknown, wanted: unknown) => boolean> = {
  '==': (v, w) => same(v, w),
  '!=': (v, w) => !same(v, w),
  in: (v, w) => Array.isArray(w) && w.some((x) => same(v, x)),
  'array-contains': (v, w) => Array.isArray(v) && v.some((x) => same(x, w)),
  '<': (v, w) => (v as number) < (w as number),
  '<=': (v, w) => (v as number) <= (w as number),
  '>': (v, w) => (v as number) > (w as number),
  '>=': (v, w) => (v as number) >= (w as number),
};

function clausesOf(where: unknown): Clause[] {
  if (where === undefined) return [];
  if (!Array.isArray(where)) throw new CloudFailure(400, 'bad_query', 'where must be a list of [field, op, value].');
  return where.map((clause) => {
    if (!Array.isArray(clause) || clause.length !== 3 || typeof clause[0] !== 'string' || !(clause[1] in TESTS)) {
      throw new CloudFailure(400, 'bad_query', `Not a where clause: ${JSON.stringify(clause)}.`);
    }
    return clause as Clause;
  });
}

function compare(a: unknown, b: unknown): number {
  if (a === b) return 0;
  if (a === null) return -1;
  if (b === null) return 1;
  return (a as number) < (b as number) ? -1 : (a as number) > (b as number) ? 1 : 0;
}

export const routes: Route[] = [
  {
    method: 'POST',
    path: '/api/read',
    handle: ({uid, body}, cloud) => {
      if (isRecord(body) && typeof body.get === 'string' && body.get !== '') {
        const data = cloud.documents.read(uid, body.get);
        return {doc: data === null ? null : {path: body.get, data}};
      }
      if (isRecord(body) && isRecord(body.query) && typeof body.query.collection === 'string') {
        const {collection, where, orderBy, limit} = body.query;
        const clauses = clausesOf(where);
        let docs = cloud.documents.list(uid, collection).filter(({data}) =>
          clauses.every(([field, op, value]) => {
            const found = valueAt(data, field);
            return found !== undefined && (TESTS[op] as (v: unknown, w: unknown) => boolean)(found, value);
          }),
        );
        if (orderBy !== undefined) {
          if (!Array.isArray(orderBy) || typeof orderBy[0] !== 'string' || !['asc', 'desc'].includes(orderBy[1])) {
            throw new CloudFailure(400, 'bad_query', 'orderBy must be [field, "asc" or "desc"].');
          }
          const [field, dir] = orderBy as [string, string];
          docs = docs.filter(({data}) => valueAt(data, field) !== undefined);
          docs.sort((a, b) => compare(valueAt(a.data, field), valueAt(b.data, field)) || (a.path < b.path ? -1 : 1));
          if (dir === 'desc') docs.reverse();
        }
        return {docs: typeof limit === 'number' ? docs.slice(0, Math.max(0, limit)) : docs};
      }
      throw new CloudFailure(400, 'bad_request', 'A read needs {get: path} or {query: {collection}}.');
    },
  },
];
