// The vessel settings' calls: the integration read token (one per vessel, managed by the owner and
// co-owners) and the consent e-mail a new e-mail destination is sent.

import {randomBytes} from 'node:crypto';

import {asRecord, isRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {CloudRequest, FakeCloud, Route} from '../server';

interface StoredToken {
  token: string;
  scope: string;
  createdAt: number;
}

const tokens = (cloud: FakeCloud) => cloud.area('integration tokens', () => new Map<string, StoredToken>());
const consents = (cloud: FakeCloud) => cloud.area('consent requests', () => [] as {vid: string; address: string}[]);

/** The token the cloud holds for a vessel, for a test to compare. */
export function integrationToken(cloud: FakeCloud, vid: string): StoredToken | undefined {
  return tokens(cloud).get(vid);
}

/** The consent e-mails asked for, in order. */
export const consentRequests = (cloud: FakeCloud) => consents(cloud);

function managedVessel(cloud: FakeCloud, uid: string, vid: unknown): string {
  if (typeof vid !== 'string' || vid === '') throw new CloudFailure(400, 'bad_request', 'A vessel id is needed.');
  const doc: JsonRecord | null = cloud.documents.read(uid, `vehicles/${vid}`);
  if (!doc) throw new CloudFailure(404, 'not_found', 'There is no such vessel.');
  const members = isRecord(doc.members) ? doc.members : {};
  const role = asRecord(members[uid]).role;
  if (doc.owner !== uid && role !== 'coowner') {
    throw new CloudFailure(403, 'forbidden', 'Only the owner and co-owners manage the integration.');
  }
  return vid;
}

const SCOPES = new Set(['read', 'safe', 'control']);

function answer(stored: StoredToken | undefined): JsonRecord {
  return stored ? {...stored} : {token: null, scope: null, createdAt: null};
}

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/api/integration/token',
    handle: ({uid, query}: CloudRequest, cloud) =>
      answer(tokens(cloud).get(managedVessel(cloud, uid, query.get('vid')))),
  },
  {
    method: 'POST',
    path: '/api/integration/token',
    handle: ({uid, body}: CloudRequest, cloud) => {
      const request = asRecord(body);
      const vid = managedVessel(cloud, uid, request.vid);
      const scope = typeof request.scope === 'string' && SCOPES.has(request.scope) ? request.scope : 'read';
      const stored = {token: `ovik_it_${randomBytes(16).toString('hex')}`, scope, createdAt: Date.now()};
      tokens(cloud).set(vid, stored);
      return answer(stored);
    },
  },
  {
    method: 'DELETE',
    path: '/api/integration/token',
    handle: ({uid, query}: CloudRequest, cloud) => {
      tokens(cloud).delete(managedVessel(cloud, uid, query.get('vid')));
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/notify/request-consent',
    handle: ({uid, body}: CloudRequest, cloud) => {
      const request = asRecord(body);
      if (typeof request.vid !== 'string' || typeof request.address !== 'string') {
        throw new CloudFailure(400, 'bad_request', 'A vessel and an address are needed.');
      }
      if (!cloud.documents.read(uid, `vehicles/${request.vid}`)) {
        throw new CloudFailure(404, 'not_found', 'There is no such vessel.');
      }
      consents(cloud).push({vid: request.vid, address: request.address});
      return {pending: true, confirmed: false};
    },
  },
];
