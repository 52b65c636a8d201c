// The hub member keys: each member of a vessel gets one opaque key for its hub, the same on every
// ask until a test replaces it (as a rotation elsewhere would); and the hub's own fetch of the
// vessel's keys, which it makes with the device token it was signed to the vessel with.

import {asList, asRecord, isRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure, Reply} from '../reply';
import type {FakeCloud, Route} from '../server';
import {routersArea} from './routers';

/** The keys by "uid:vid"; a test may set one to stand for a key the hub already knows. */
export const hubMemberKeys = (cloud: FakeCloud) => cloud.area('hubMemberKeys', () => new Map<string, string>());

function memberKey(cloud: FakeCloud, uid: string, vid: string): string {
  const keys = hubMemberKeys(cloud);
  const name = `${uid}:${vid}`;
  if (!keys.has(name)) keys.set(name, `hk_${uid}_${vid}`);
  return keys.get(name) as string;
}

const HUB_ROLES = ['owner', 'admin', 'coowner', 'control', 'monitor'];

/** The hub's role of a member: the owner, else the member's role (quiet monitors monitor), else co-owner. */
function hubRole(vessel: JsonRecord, uid: string): string {
  const users = asList(vessel.allowedUsers);
  const owner =
    typeof vessel.owner === 'string' && vessel.owner !== '' ? vessel.owner : users.length === 1 ? users[0] : null;
  if (owner === uid) return 'owner';
  const entry = isRecord(vessel.members) ? asRecord(vessel.members[uid]) : {};
  const role = entry.role === 'monitor_quiet' ? 'monitor' : entry.role;
  return typeof role === 'string' && HUB_ROLES.includes(role) ? role : 'coowner';
}

export const routes: Route[] = [
  {
    method: 'GET',
    path: '/api/hub/key',
    handle: ({uid, query}, cloud) => {
      const vid = query.get('vid') ?? '';
      const vessel = cloud.documents.peek(uid, `vehicles/${vid}`);
      if (!vessel || !asList(vessel.allowedUsers).includes(uid)) {
        throw new CloudFailure(403, 'forbidden', 'You are not crew on this vessel.');
      }
      return {key: memberKey(cloud, uid, vid)};
    },
  },
  {
    // The hub's call: no member signs it in; the device token it holds is its credential.
    method: 'GET',
    path: '/api/hub/keys',
    public: true,
    handle: ({query}, cloud) => {
      const vid = query.get('vid') ?? '';
      const device = query.get('device') ?? '';
      const area = routersArea(cloud);
      const minted = area.minted.some((m) => m.vid === vid && m.deviceId === device && m.token === query.get('t'));
      const revoked = area.revoked.some((r) => r.vid === vid && r.deviceId === device);
      if (!minted || revoked) return new Reply(401, {error: 'This device is not signed to that vessel.'});
      const vessel = cloud.documents.peek('', `vehicles/${vid}`) ?? {};
      const uids = asList(vessel.allowedUsers).filter((u): u is string => typeof u === 'string');
      return {keys: uids.map((uid) => ({key: memberKey(cloud, uid, vid), uid, role: hubRole(vessel, uid)}))};
    },
  },
];
