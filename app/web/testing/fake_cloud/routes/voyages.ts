// The recorded voyages: a summary document per voyage at vehicles/{vid}/voyages/{id} (so it
// reaches the feed and "/api/read"), its fixes in numbered chunks that a later write of the same
// number replaces, read back in chunk order. Watching members (monitors) may not record; only the
// owner, a co-owner or an admin may delete.

import {asList, isRecord, type JsonRecord} from '../../../base/json';
import {myRoleOn, ownerOf} from '../../../vessel/roles';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

const VOYAGE_ID = /^\d{13}_[a-z0-9]{6}$/;
const SUMMARY_FIELDS = [
  'name',
  'startedAt',
  'endedAt',
  'fixCount',
  'distanceM',
  'maxSpeedMps',
  'avgSpeedMps',
  'startLat',
  'startLon',
  'endLat',
  'endLon',
  'chunkCount',
];

/** The chunks of each voyage by "vid/id", each a flat fix list by number. */
export const voyageChunks = (cloud: FakeCloud) =>
  cloud.area('voyageChunks', () => new Map<string, Map<number, number[]>>());

function standing(cloud: FakeCloud, uid: string, vid: unknown): {vid: string; role: string; owner: boolean} {
  if (typeof vid !== 'string' || vid === '') throw new CloudFailure(400, 'bad_request', 'A vessel id is needed.');
  const vessel = cloud.documents.peek(uid, `vehicles/${vid}`);
  const role = vessel ? myRoleOn(vessel, uid) : null;
  if (!vessel || role === null) throw new CloudFailure(403, 'forbidden', 'You are not crew on this vessel.');
  return {vid, role, owner: ownerOf(vessel) === uid};
}

function voyageId(value: unknown): string {
  if (typeof value !== 'string' || !VOYAGE_ID.test(value)) {
    throw new CloudFailure(400, 'bad_voyage_id', 'That is not a voyage id.');
  }
  return value;
}

function mayRecord(who: {role: string; owner: boolean}): void {
  if (!who.owner && who.role.startsWith('monitor')) {
    throw new CloudFailure(403, 'forbidden_role', 'Watching members cannot record voyages on this vessel.');
  }
}

function summary(body: JsonRecord): JsonRecord {
  return Object.fromEntries(SUMMARY_FIELDS.filter((field) => field in body).map((field) => [field, body[field]]));
}

const write =
  (mustExist: boolean): Route['handle'] =>
  ({uid, body}, cloud) => {
    const request = isRecord(body) ? body : {};
    const who = standing(cloud, uid, request.vid);
    mayRecord(who);
    const path = `vehicles/${who.vid}/voyages/${voyageId(request.id)}`;
    const before = cloud.documents.peek(uid, path);
    if (mustExist && !before) throw new CloudFailure(404, 'not_found', 'There is no such voyage.');
    cloud.documents.write(path, {...before, ...summary(request)});
    return {ok: true};
  };

export const routes: Route[] = [
  {method: 'POST', path: '/api/voyages/create', handle: write(false)},
  {method: 'POST', path: '/api/voyages/update', handle: write(true)},
  {
    method: 'PUT',
    path: '/api/voyages/chunk',
    handle: ({uid, body}, cloud) => {
      const request = isRecord(body) ? body : {};
      const who = standing(cloud, uid, request.vid);
      mayRecord(who);
      const id = voyageId(request.voyageId);
      if (typeof request.n !== 'number' || !Number.isInteger(request.n) || request.n < 0) {
        throw new CloudFailure(400, 'bad_chunk', 'A chunk needs its number.');
      }
      const fixes = asList(request.fixes);
      if (fixes.length % 3 !== 0 || !fixes.every((n) => typeof n === 'number')) {
        throw new CloudFailure(400, 'bad_chunk', 'Fixes are a flat list of numbers in threes.');
      }
      const chunks = voyageChunks(cloud);
      const name = `${who.vid}/${id}`;
      if (!chunks.has(name)) chunks.set(name, new Map());
      chunks.get(name)?.set(request.n, fixes as number[]);
      return {ok: true};
    },
  },
  {
    method: 'GET',
    path: '/api/voyages/fixes',
    handle: ({uid, query}, cloud) => {
      const who = standing(cloud, uid, query.get('vid'));
      const chunks = voyageChunks(cloud).get(`${who.vid}/${voyageId(query.get('voyageId'))}`) ?? new Map();
      const fixes = [...chunks.entries()].sort(([a], [b]) => a - b).flatMap(([, list]) => list);
      return {fixes};
    },
  },
  {
    method: 'POST',
    path: '/api/voyages/delete',
    handle: ({uid, body}, cloud) => {
      const request = isRecord(body) ? body : {};
      const who = standing(cloud, uid, request.vid);
      if (!who.owner && !['coowner', 'admin'].includes(who.role)) {
        throw new CloudFailure(403, 'forbidden_role', 'Only the owner, a co-owner or an admin can delete voyages.');
      }
      const id = voyageId(request.id);
      cloud.documents.write(`vehicles/${who.vid}/voyages/${id}`, null);
      voyageChunks(cloud).delete(`${who.vid}/${id}`);
      return {ok: true};
    },
  },
];
