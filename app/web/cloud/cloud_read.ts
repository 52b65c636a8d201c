// One-off reads through the cloud API's "/api/read": one document, or one collection query. The
// answer must be exactly what was asked for; anything else is refused as unreadable rather than
// shown as data of another document or collection. A read never falls back to the feed.

import {isRecord, type JsonRecord} from '../base/json';
import {CLIENT_CODES, type CloudCallOptions, CloudWriteError, cloudWrite, MALFORMED_BODY_MESSAGE} from './cloud_write';
import type {Query} from './query';
import {type DocumentSnapshot, documentSnapshot, type QuerySnapshot, querySnapshot} from './snapshots';

export const READ_PATH = '/api/read';

const unreadable = () => new CloudWriteError(CLIENT_CODES.malformedBody, 200, READ_PATH, MALFORMED_BODY_MESSAGE);

/** The body of a query read: clauses as [field, op, value], the order as [field, dir]. */
export function queryBody(query: Query): JsonRecord {
  const wire: JsonRecord = {collection: query.collection};
  if (query.where && query.where.length > 0) wire.where = query.where.map((c) => [c.field, c.op, c.value]);
  if (query.orderBy) wire.orderBy = [query.orderBy.field, query.orderBy.dir ?? 'asc'];
  if (query.limit !== undefined) wire.limit = query.limit;
  return {query: wire};
}

function isDirectChild(path: string, collection: string): boolean {
  return (
    path.startsWith(`${collection}/`) &&
    path.length > collection.length + 1 &&
    !path.slice(collection.length + 1).includes('/')
  );
}

async function get(path: string, options: CloudCallOptions = {}): Promise<DocumentSnapshot> {
  const answer = await cloudWrite(READ_PATH, {get: path}, {}, options);
  if (!isRecord(answer) || !('doc' in answer)) throw unreadable();
  const doc = answer.doc;
  if (doc === null) return documentSnapshot(path, undefined);
  if (!isRecord(doc) || doc.path !== path || path === '' || !isRecord(doc.data)) throw unreadable();
  return documentSnapshot(path, doc.data);
}

async function getDocs(query: Query, options: CloudCallOptions = {}): Promise<QuerySnapshot> {
  const answer = await cloudWrite(READ_PATH, queryBody(query), {}, options);
  if (!isRecord(answer) || !Array.isArray(answer.docs)) throw unreadable();
  const docs = answer.docs.map((doc) => {
    if (!isRecord(doc) || typeof doc.path !== 'string' || !isRecord(doc.data)) throw unreadable();
    if (!isDirectChild(doc.path, query.collection)) throw unreadable();
    return documentSnapshot(doc.path, doc.data);
  });
  return querySnapshot(docs, false);
}

export const cloudRead = {get, getDocs};
