// The vessels' calls: creating a vessel, changing its configuration against a base revision (a
// change to keys someone else changed first is refused with the fresh document), the owner
// record, deleting and leaving, members and ownership, crew invitations, sharing notices and the
// hub key refresh. The rules are this fake's own reading of who may do what, not the front end's
// code, so that a fault there shows as a refusal here. Every change is a document write, so it
// reaches the feed.

import {asRecord, isRecord, type JsonRecord} from '../../../base/json';
import {VEHICLE_DEFAULT_CONFIG} from '../../../vessel/config_keys';
import {CloudFailure, Reply} from '../reply';
import type {CloudRequest, FakeCloud, Route} from '../server';

export const DEMO_VESSEL = 'demo-vehicle';
export const INVITE_LIFETIME_MS = 7 * 24 * 3600 * 1000;

const ID = /^[A-Za-z0-9_-]{1,128}$/;
const ROLES = ['monitor_quiet', 'monitor', 'control', 'admin', 'coowner'];
/**
 * Keys only a member who may change settings writes (the vessel's name, units, zone and mode are
 * its settings as much as its watches and devices); the mode alarms only a co-owner.
 */
const SETTINGS_KEYS = new Set([
  'sh_notify_endpoints',
  'sh_api_tokens',
  'lt_anchor_watch',
  'lt_security_zone',
  'lt_devices',
  'lt_mode_alarms',
  'lt_vessel_name',
  'lt_vehicle_type',
  'lt_unit',
  'lt_temp_unit',
  'lt_tz',
  'lt_presence_mode',
  'lt_trip_library',
  'lt_trip_route',
]);
const COOWNER_KEYS = new Set(['lt_mode_alarms']);

/** What the fake recorded beside the documents: sharing notices and key refreshes. */
export interface VesselsLog {
  notices: {inviteId: string; event: string; uid: string}[];
  keyRefreshes: {vid: string; uid: string}[];
}

export const vesselsLog = (cloud: FakeCloud) =>
  cloud.area<VesselsLog>('vessels', () => ({notices: [], keyRefreshes: []}));

const defaultOf = (key: string): string | undefined =>
  Object.hasOwn(VEHICLE_DEFAULT_CONFIG, key)
    ? VEHICLE_DEFAULT_CONFIG[key as keyof typeof VEHICLE_DEFAULT_CONFIG]
    : undefined;

const valueIn = (doc: JsonRecord, key: string) => (typeof doc[key] === 'string' ? doc[key] : (defaultOf(key) ?? ''));

const uids = (value: unknown): string[] => (Array.isArray(value) ? value.filter((u) => typeof u === 'string') : []);

const emailOf = (cloud: FakeCloud, uid: string) => cloud.signIn.byUid(uid)?.email?.toLowerCase() ?? '';

function vesselPath(vid: string): string {
  if (!ID.test(vid)) throw new CloudFailure(400, 'bad_request', 'That is not a vessel id.');
  return `vehicles/${vid}`;
}

function vessel(cloud: FakeCloud, uid: string, vid: string): JsonRecord {
  const doc = cloud.documents.peek(uid, vesselPath(vid));
  if (!doc) throw new CloudFailure(404, 'not_found', 'This vessel does not exist.');
  return doc;
}

function ownerOf(doc: JsonRecord): string | null {
  if (typeof doc.owner === 'string' && doc.owner !== '') return doc.owner;
  const users = uids(doc.allowedUsers);
  return users.length === 1 ? (users[0] as string) : null;
}

/** The caller's standing: a member's role from `members`, "coowner" on a document that has none. */
function standing(doc: JsonRecord, uid: string): {member: boolean; owner: boolean; role: string | null} {
  const member = uids(doc.allowedUsers).includes(uid);
  const entry = isRecord(doc.members) ? asRecord(doc.members[uid]) : null;
  const role = !member
    ? null
    : entry
      ? ROLES.includes(entry.role as string)
        ? (entry.role as string)
        : null
      : 'coowner';
  return {member, owner: member && ownerOf(doc) === uid, role};
}

function member(doc: JsonRecord, uid: string) {
  const found = standing(doc, uid);
  if (!found.member) throw new CloudFailure(403, 'forbidden', 'You are not aboard this vessel.');
  return found;
}

const rank = (role: string | null) => (role === null ? -1 : ROLES.indexOf(role));

function mayChangeSettings(found: {owner: boolean; role: string | null}) {
  return found.owner || rank(found.role) >= rank('admin');
}

function mayManage(found: {owner: boolean; role: string | null}) {
  return found.owner || found.role === 'coowner';
}

const refuse = (message: string) => new CloudFailure(403, 'forbidden_role', message);

/** A change of the notification list that touches only the categories of the caller's own entries. */
function onlyOwnCategories(before: string, after: string, uid: string): boolean {
  const read = (text: string) => {
    try {
      const value = JSON.parse(text === '' ? '[]' : text);
      return Array.isArray(value) ? (value as unknown[]) : null;
    } catch {
      return null;
    }
  };
  const old = read(before);
  const next = read(after);
  if (!old || !next || old.length !== next.length) return false;
  return old.every((entry, i) => {
    const a = asRecord(entry);
    const b = asRecord(next[i]);
    if (a.id !== b.id) return false;
    const strip = ({categories: _c, ...rest}: JsonRecord) => JSON.stringify(Object.entries(rest).sort());
    if (a.memberUid === uid) return strip(a) === strip(b);
    return JSON.stringify(a) === JSON.stringify(b);
  });
}

function deviceNames(text: string): Map<string, string> {
  try {
    const list = JSON.parse(text === '' ? '[]' : text);
    const names = new Map<string, string>();
    if (Array.isArray(list)) {
      for (const device of list) {
        const d = asRecord(device);
        const name = [d.name, d.label, d.displayName].find((n) => typeof n === 'string' && n !== '');
        if (typeof d.id === 'string') names.set(d.id, (name as string | undefined) ?? d.id);
      }
    }
    return names;
  } catch {
    return new Map();
  }
}

const VALUELESS_HISTORY_KEYS = new Set(['sh_api_tokens', 'sh_notify_endpoints']);

function historyEntry(rev: number, uid: string, appVersion: unknown, doc: JsonRecord, next: Record<string, string>) {
  const changed: JsonRecord = {};
  for (const [key, after] of Object.entries(next)) {
    if (key === 'lt_vehicle_location') continue;
    // Tokens and people's contact details are recorded as changed, never with their values.
    changed[key] = VALUELESS_HISTORY_KEYS.has(key) ? {} : {before: valueIn(doc, key), after};
  }
  const entry: JsonRecord = {
    rev,
    at: Date.now(),
    uid,
    appVersion: typeof appVersion === 'string' ? appVersion : '',
    changed,
  };
  if ('lt_devices' in next) {
    const before = deviceNames(valueIn(doc, 'lt_devices'));
    const after = deviceNames(next.lt_devices as string);
    entry.devicesAdded = [...after].filter(([id]) => !before.has(id)).map(([id, name]) => ({id, name}));
    entry.devicesRemoved = [...before].filter(([id]) => !after.has(id)).map(([id, name]) => ({id, name}));
  }
  return entry;
}

const texts = (value: unknown): Record<string, string> | null => {
  if (!isRecord(value)) return null;
  const out: Record<string, string> = {};
  for (const [key, text] of Object.entries(value)) {
    if (typeof text !== 'string') return null;
    out[key] = text;
  }
  return out;
};

function changeConfig({uid, params, body}: CloudRequest, cloud: FakeCloud) {
  const path = vesselPath(params.vid as string);
  const doc = vessel(cloud, uid, params.vid as string);
  const found = member(doc, uid);
  const request = asRecord(body);
  const changed = texts(request.changed);
  const base = texts(request.base);
  if (!changed || !base || typeof request.baseRev !== 'number') {
    throw new CloudFailure(400, 'bad_request', 'A change needs baseRev, changed and base.');
  }
  for (const key of Object.keys(changed)) {
    if (defaultOf(key) === undefined) throw new CloudFailure(400, 'bad_key', `${key} is not a vessel setting.`);
    if (COOWNER_KEYS.has(key) && !mayManage(found)) throw refuse('Only the owner and co-owners change this.');
    if (!SETTINGS_KEYS.has(key) || mayChangeSettings(found)) continue;
    const ownCategories =
      key === 'sh_notify_endpoints' &&
      rank(found.role) >= rank('monitor') &&
      onlyOwnCategories(valueIn(doc, key), changed[key] as string, uid);
    if (!ownCategories) throw refuse('Your role cannot change this setting.');
  }
  const rev = typeof doc.configRev === 'number' && Number.isInteger(doc.configRev) ? doc.configRev : 0;
  if (request.baseRev !== rev) {
    const drifted = Object.keys(changed).filter((key) => valueIn(doc, key) !== base[key]);
    if (drifted.length > 0) {
      return new Reply(409, {
        code: 'conflict',
        error: 'Someone changed these settings first.',
        fresh: doc,
        rev,
        drifted,
      });
    }
  }
  const writes: Record<string, string> = {};
  for (const [key, value] of Object.entries(changed)) if (valueIn(doc, key) !== value) writes[key] = value;
  if (Object.keys(writes).length === 0) return {changed: [], rev};
  const next = rev + 1;
  cloud.documents.write(path, {...doc, ...writes, configRev: next, configWrittenBy: uid, configWrittenAt: Date.now()});
  cloud.documents.write(`${path}/configHistory/${next}`, historyEntry(next, uid, request.appVersion, doc, writes));
  return {changed: Object.keys(writes), rev: next};
}

function invite(cloud: FakeCloud, uid: string, id: string): JsonRecord {
  if (!ID.test(id)) throw new CloudFailure(400, 'bad_request', 'That is not an invitation id.');
  const doc = cloud.documents.peek(uid, `invites/${id}`);
  if (!doc) throw new CloudFailure(404, 'not_found', 'There is no such invitation.');
  return doc;
}

function pendingFor(cloud: FakeCloud, id: string, uid: string): JsonRecord {
  const doc = invite(cloud, uid, id);
  if (doc.inviteeEmail !== emailOf(cloud, uid))
    throw new CloudFailure(403, 'forbidden', 'This invitation is not yours.');
  if (doc.status !== 'pending') throw new CloudFailure(409, 'not_pending', 'This invitation was already answered.');
  if (typeof doc.expiresAt !== 'number' || doc.expiresAt < Date.now()) {
    throw new CloudFailure(410, 'expired', 'This invitation has expired.');
  }
  return doc;
}

function withoutUser(doc: JsonRecord, uid: string): JsonRecord {
  const members = isRecord(doc.members) ? {...doc.members} : undefined;
  if (members) delete members[uid];
  return {
    ...doc,
    allowedUsers: uids(doc.allowedUsers).filter((u) => u !== uid),
    ...(members ? {members} : {}),
  };
}

export const routes: Route[] = [
  {
    method: 'POST',
    path: '/api/vehicles',
    handle: ({uid, body}, cloud) => {
      const {vid, config} = asRecord(body);
      if (typeof vid !== 'string' || !isRecord(config))
        throw new CloudFailure(400, 'bad_request', 'Needs vid and config.');
      if (vid === DEMO_VESSEL) throw new CloudFailure(403, 'forbidden', 'The demo vessel is not yours to create.');
      const path = vesselPath(vid);
      if (cloud.documents.has(path)) throw new CloudFailure(409, 'conflict', 'This vessel already exists.');
      const values = texts(config);
      if (!values) throw new CloudFailure(400, 'bad_request', 'Configuration values are texts.');
      // A new vessel lists its maker; the owner record follows with ensure-owner.
      cloud.documents.write(path, {...values, configRev: 0, configWrittenBy: uid, allowedUsers: [uid]});
      return {vid, configRev: 0};
    },
  },
  {method: 'POST', path: '/api/vehicles/:vid/config', handle: changeConfig},
  {
    method: 'POST',
    path: '/api/vehicles/:vid/members/ensure-owner',
    handle: ({uid, params}, cloud) => {
      const doc = vessel(cloud, uid, params.vid as string);
      const found = member(doc, uid);
      const owner = ownerOf(doc);
      if (!owner) throw new CloudFailure(412, 'precondition_failed', 'This vessel has no single owner to record.');
      const members = isRecord(doc.members)
        ? {...doc.members}
        : Object.fromEntries(uids(doc.allowedUsers).map((u) => [u, {role: 'coowner', email: emailOf(cloud, u)}]));
      if (!isRecord(members[owner])) members[owner] = {role: 'coowner', email: emailOf(cloud, owner)};
      if (doc.owner !== owner || !isRecord(doc.members) || !isRecord(doc.members[owner])) {
        cloud.documents.write(vesselPath(params.vid as string), {...doc, owner, members});
      }
      return {ok: true, owner, you: found.role};
    },
  },
  {
    method: 'DELETE',
    path: '/api/vehicles/:vid',
    handle: ({uid, params, query}, cloud) => {
      const path = vesselPath(params.vid as string);
      const doc = vessel(cloud, uid, params.vid as string);
      const found = member(doc, uid);
      const others = uids(doc.allowedUsers).filter((u) => u !== uid);
      const under = cloud.documents.readable(uid).filter((d) => d.path.startsWith(`${path}/`));
      // Without dryRun=false the cloud only describes what it would delete.
      if (query.get('dryRun') !== 'false') return {dryRun: true, documents: under.length + 1};
      if (!found.owner || others.length > 0 || doc.marinaId !== undefined) {
        throw new CloudFailure(412, 'precondition_failed', 'Someone else is aboard this vessel.');
      }
      for (const d of under) cloud.documents.write(d.path, null);
      cloud.documents.write(path, null);
      return {dryRun: false, deleted: true};
    },
  },
  {
    method: 'DELETE',
    path: '/api/vehicles/:vid/me',
    handle: ({uid, params}, cloud) => {
      const doc = vessel(cloud, uid, params.vid as string);
      const found = member(doc, uid);
      if (found.owner && uids(doc.allowedUsers).length > 1)
        throw refuse('The owner cannot leave while others are aboard.');
      cloud.documents.write(vesselPath(params.vid as string), withoutUser(doc, uid));
      return {ok: true};
    },
  },
  {
    method: 'DELETE',
    path: '/api/vehicles/:vid/members/:uid',
    handle: ({uid, params}, cloud) => {
      const doc = vessel(cloud, uid, params.vid as string);
      if (!mayManage(member(doc, uid))) throw refuse('Only the owner and co-owners manage the crew.');
      const gone = params.uid as string;
      if (gone === ownerOf(doc)) throw refuse('The owner cannot be removed.');
      if (!uids(doc.allowedUsers).includes(gone)) throw new CloudFailure(404, 'not_found', 'Not aboard this vessel.');
      cloud.documents.write(vesselPath(params.vid as string), withoutUser(doc, gone));
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/vehicles/:vid/owner',
    handle: ({uid, params, body}, cloud) => {
      const doc = vessel(cloud, uid, params.vid as string);
      if (!member(doc, uid).owner) throw refuse('Only the owner can hand the vessel over.');
      const {newOwnerUid} = asRecord(body);
      if (typeof newOwnerUid !== 'string' || !uids(doc.allowedUsers).includes(newOwnerUid) || newOwnerUid === uid) {
        throw new CloudFailure(412, 'precondition_failed', 'The new owner must be aboard.');
      }
      const members = isRecord(doc.members) ? {...doc.members} : {};
      members[newOwnerUid] = {...asRecord(members[newOwnerUid]), role: 'coowner', email: emailOf(cloud, newOwnerUid)};
      members[uid] = {...asRecord(members[uid]), role: 'coowner', email: emailOf(cloud, uid)};
      cloud.documents.write(vesselPath(params.vid as string), {...doc, owner: newOwnerUid, members});
      return {ok: true, owner: newOwnerUid};
    },
  },
  {
    method: 'POST',
    path: '/api/invites',
    handle: ({uid, body}, cloud) => {
      const {vehicleId, vehicleName, inviteeEmail, role} = asRecord(body);
      if (typeof vehicleId !== 'string' || typeof inviteeEmail !== 'string' || !inviteeEmail.includes('@')) {
        throw new CloudFailure(400, 'bad_request', 'An invitation needs a vessel and an address.');
      }
      if (!ROLES.includes(role as string)) throw new CloudFailure(400, 'bad_role', 'That is not a role.');
      const doc = vessel(cloud, uid, vehicleId);
      if (!mayManage(member(doc, uid))) throw refuse('Only the owner and co-owners invite crew.');
      const email = inviteeEmail.trim().toLowerCase();
      if (email === emailOf(cloud, uid)) throw new CloudFailure(400, 'self_invite', 'You cannot invite yourself.');
      const id = `inv_${cloud.area('invite counter', () => ({n: 0})).n++}`;
      const createdAt = Date.now();
      const expiresAt = createdAt + INVITE_LIFETIME_MS;
      cloud.documents.write(`invites/${id}`, {
        vehicleId,
        vehicleName: typeof vehicleName === 'string' ? vehicleName : '',
        role,
        invitedBy: uid,
        invitedByEmail: emailOf(cloud, uid),
        inviteeEmail: email,
        status: 'pending',
        createdAt,
        expiresAt,
      });
      return {invite: {id, createdAt, expiresAt}};
    },
  },
  {
    method: 'POST',
    path: '/api/invites/:id/accept',
    handle: ({uid, params, body}, cloud) => {
      const id = params.id as string;
      const doc = pendingFor(cloud, id, uid);
      const vid = doc.vehicleId as string;
      const boat = vessel(cloud, uid, vid);
      const email = emailOf(cloud, uid);
      const users = [...new Set([...uids(boat.allowedUsers), uid])];
      const members = isRecord(boat.members) ? {...boat.members} : {};
      cloud.documents.write(`invites/${id}`, {...doc, status: 'accepted', acceptedBy: uid});
      if (doc.kind === 'ownership') {
        // The boat becomes the caller's; the marina's staff leave it.
        const {shareWithMarina, shareDeviceHealth} = asRecord(body);
        const staff = uids(boat.allowedUsers).filter((u) => u !== uid);
        for (const u of staff) delete members[u];
        members[uid] = {role: 'coowner', email};
        const shared = shareWithMarina === true;
        cloud.documents.write(vesselPath(vid), {
          ...boat,
          allowedUsers: [uid],
          owner: uid,
          members,
          sharedWithMarina: shared ? doc.marinaId : null,
        });
        return {vehicleId: vid, sharedWithMarina: shared, shareDeviceHealth: shared && shareDeviceHealth === true};
      }
      members[uid] = {role: doc.role, email};
      cloud.documents.write(vesselPath(vid), {...boat, allowedUsers: users, members});
      return {vehicleId: vid};
    },
  },
  {
    method: 'POST',
    path: '/api/invites/:id/decline',
    handle: ({uid, params}, cloud) => {
      const doc = pendingFor(cloud, params.id as string, uid);
      cloud.documents.write(`invites/${params.id}`, {...doc, status: 'declined'});
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/invites/:id/cancel',
    handle: ({uid, params}, cloud) => {
      const doc = invite(cloud, uid, params.id as string);
      if (doc.invitedBy !== uid) throw new CloudFailure(403, 'forbidden', 'Only who sent it cancels an invitation.');
      if (doc.status !== 'pending') throw new CloudFailure(409, 'not_pending', 'This invitation was already answered.');
      cloud.documents.write(`invites/${params.id}`, {...doc, status: 'cancelled'});
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/sharing/notify',
    handle: ({uid, body}, cloud) => {
      const {inviteId, event} = asRecord(body);
      if (typeof inviteId !== 'string' || typeof event !== 'string') {
        throw new CloudFailure(400, 'bad_request', 'A notice needs inviteId and event.');
      }
      vesselsLog(cloud).notices.push({inviteId, event, uid});
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/hub/keys/refresh',
    handle: ({uid, body}, cloud) => {
      const {vid} = asRecord(body);
      if (typeof vid !== 'string') throw new CloudFailure(400, 'bad_request', 'A refresh needs vid.');
      member(vessel(cloud, uid, vid), uid);
      vesselsLog(cloud).keyRefreshes.push({vid, uid});
      return {ok: true};
    },
  },
];
