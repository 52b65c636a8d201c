// The cloud data layer's calls: one-off reads of a document or of a whole collection.

import {isRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {Route} from '../server';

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
        if (where !== undefined || orderBy !== undefined) {
          throw new CloudFailure(400, 'unsupported_query', 'This test cloud reads whole collections only.');
        }
        const docs = cloud.documents.list(uid, collection);
        return {docs: typeof limit === 'number' ? docs.slice(0, Math.max(0, limit)) : docs};
      }
      throw new CloudFailure(400, 'bad_request', 'A read needs {get: path} or {query: {collection}}.');
    },
  },
];
