// Float plans: one published plan per vessel at vehicles/{vid}/floatPlan/current and one share per
// friend at vehicles/{vid}/floatPlanShares/{friendUid}. Crew who may control the vessel publish and
// share; only the vessel's friends can be given a share. The plan is readable by its crew and by
// friends whose share has not ended, so a friend's read fails once the share is over (as of
// the last change to the vessel's plan or shares).

import {asList, isRecord, type JsonRecord} from '../../../base/json';
import {myRoleOn, ownerOf} from '../../../vessel/roles';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

const planPath = (vid: string) => `vehicles/${vid}/floatPlan/current`;
const sharePath = (vid: string, uid: string) => `vehicles/${vid}/floatPlanShares/${uid}`;

/** The fake's clock; a test moves it to end shares. */
export const floatPlanClock = (cloud: FakeCloud) => cloud.area('floatPlanClock', () => ({now: () => Date.now()}));

function crew(cloud: FakeCloud, uid: string, body: unknown): {vid: string; request: JsonRecord; crewUids: string[]} {
  const request = isRecord(body) ? body : {};
  const vid = request.vid;
  if (typeof vid !== 'string' || vid === '') throw new CloudFailure(400, 'bad_request', 'A vessel id is needed.');
  const vessel = cloud.documents.peek(uid, `vehicles/${vid}`);
  const role = vessel ? myRoleOn(vessel, uid) : null;
  const owner = vessel ? ownerOf(vessel) : null;
  if (!vessel || (role === null && owner !== uid)) {
    throw new CloudFailure(403, 'forbidden', 'You are not crew on this vessel.');
  }
  if (owner !== uid && role?.startsWith('monitor')) {
    throw new CloudFailure(403, 'forbidden_role', 'Watching members cannot publish float plans.');
  }
  const members = isRecord(vessel.members) ? Object.keys(vessel.members) : asList(vessel.allowedUsers).map(String);
  return {vid, request, crewUids: [...new Set([...(owner ? [owner] : []), ...members, uid])]};
}

function activeShares(cloud: FakeCloud, vid: string): string[] {
  const now = floatPlanClock(cloud).now();
  return [...sharesOf(cloud, vid)].filter(([, expiresAt]) => now < expiresAt).map(([friend]) => friend);
}

/** Shares by vessel: friend uid → end, kept beside the documents so readers can be recomputed. */
const sharesOf = (cloud: FakeCloud, vid: string) => {
  const all = cloud.area('floatPlanShares', () => new Map<string, Map<string, number>>());
  let shares = all.get(vid);
  if (!shares) {
    shares = new Map();
    all.set(vid, shares);
  }
  return shares;
};

function republish(cloud: FakeCloud, vid: string, crewUids: string[]): void {
  const plan = cloud.area('floatPlans', () => new Map<string, JsonRecord>()).get(vid);
  if (!plan) {
    if (cloud.documents.has(planPath(vid))) cloud.documents.write(planPath(vid), null);
    return;
  }
  cloud.documents.seed(planPath(vid), plan, [...crewUids, ...activeShares(cloud, vid)]);
}

const WAYPOINT_LIMIT = 500;

export const routes: Route[] = [
  {
    method: 'PUT',
    path: '/api/floatplan',
    handle: ({uid, body}, cloud) => {
      const {vid, request, crewUids} = crew(cloud, uid, body);
      const waypoints = request.waypoints;
      if (!Array.isArray(waypoints) || waypoints.length < 1 || waypoints.length > WAYPOINT_LIMIT) {
        throw new CloudFailure(400, 'bad_waypoints', 'A float plan holds 1 to 500 waypoints.');
      }
      if (typeof request.id !== 'string' || request.id === '') {
        throw new CloudFailure(400, 'bad_request', 'A route id is needed.');
      }
      const plan: JsonRecord = {
        id: request.id,
        ...(typeof request.name === 'string' ? {name: request.name} : {}),
        waypoints,
        plannedSpeedKts: request.plannedSpeedKts ?? null,
        departAt: request.departAt ?? null,
        updatedAt: floatPlanClock(cloud).now(),
      };
      cloud.area('floatPlans', () => new Map<string, JsonRecord>()).set(vid, plan);
      republish(cloud, vid, crewUids);
      return {ok: true};
    },
  },
  {
    method: 'DELETE',
    path: '/api/floatplan',
    handle: ({uid, body}, cloud) => {
      const {vid, crewUids} = crew(cloud, uid, body);
      cloud.area('floatPlans', () => new Map<string, JsonRecord>()).delete(vid);
      republish(cloud, vid, crewUids);
      return {ok: true};
    },
  },
  {
    method: 'PUT',
    path: '/api/floatplan/share',
    handle: ({uid, body}, cloud) => {
      const {vid, request, crewUids} = crew(cloud, uid, body);
      const friend = request.friendUid;
      if (typeof friend !== 'string' || !cloud.documents.has(`vehicles/${vid}/friends/${friend}`)) {
        throw new CloudFailure(400, 'not_a_friend', 'Only friends of this vessel can be given the float plan.');
      }
      const now = floatPlanClock(cloud).now();
      const expiresAt = request.expiresAt;
      if (typeof expiresAt !== 'number' || !Number.isFinite(expiresAt) || expiresAt <= now) {
        throw new CloudFailure(400, 'bad_expiry', 'A share must end in the future.');
      }
      const share: JsonRecord = {startedAt: now, expiresAt, createdBy: uid};
      if (typeof request.email === 'string') share.email = request.email;
      sharesOf(cloud, vid).set(friend, expiresAt);
      cloud.documents.seed(sharePath(vid, friend), share, [...crewUids, friend]);
      republish(cloud, vid, crewUids);
      return {ok: true};
    },
  },
  {
    method: 'DELETE',
    path: '/api/floatplan/share',
    handle: ({uid, body}, cloud) => {
      const {vid, request, crewUids} = crew(cloud, uid, body);
      if (typeof request.friendUid !== 'string') throw new CloudFailure(400, 'bad_request', 'A friend is needed.');
      sharesOf(cloud, vid).delete(request.friendUid);
      cloud.documents.write(sharePath(vid, request.friendUid), null);
      republish(cloud, vid, crewUids);
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/floatplan/shares/prune',
    handle: ({uid, body}, cloud) => {
      const {vid, crewUids} = crew(cloud, uid, body);
      const now = floatPlanClock(cloud).now();
      for (const [friend, expiresAt] of sharesOf(cloud, vid)) {
        if (now >= expiresAt) {
          sharesOf(cloud, vid).delete(friend);
          cloud.documents.write(sharePath(vid, friend), null);
        }
      }
      republish(cloud, vid, crewUids);
      return {ok: true};
    },
  },
];
