// Float plans in the cloud: publishing a snapshot of a route for a vessel, withdrawing it, and the
// time-limited read shares granted to the vessel's friends. Every change is a cloud write; reads
// go through the cloud's read path.

import {isRecord, type JsonRecord} from '../../base/json';
import {cloudRead} from '../../cloud/cloud_read';
import {type CloudCallOptions, CloudWriteError, cloudWrite} from '../../cloud/cloud_write';
import {cloudSession} from '../../cloud/session';
import {parseRoute, type Route} from '../route/route_model';

export const FLOAT_PLAN_PATH = '/api/floatplan';
export const FLOAT_PLAN_SHARE_PATH = '/api/floatplan/share';
export const FLOAT_PLAN_PRUNE_PATH = '/api/floatplan/shares/prune';
export const PUBLISH_WAYPOINT_LIMIT = 500;

const HOUR_MS = 3600_000;
const DAY_MS = 24 * HOUR_MS;

export const SHARE_DURATIONS: readonly {label: string; ms: number}[] = [
  {label: '1 hour', ms: HOUR_MS},
  {label: '2 hours', ms: 2 * HOUR_MS},
  {label: '6 hours', ms: 6 * HOUR_MS},
  {label: '24 hours', ms: DAY_MS},
  {label: '2 days', ms: 2 * DAY_MS},
  {label: '1 week', ms: 7 * DAY_MS},
  {label: '1 month', ms: 30 * DAY_MS},
  {label: '3 months', ms: 90 * DAY_MS},
  {label: '1 year', ms: 365 * DAY_MS},
];
export const DEFAULT_SHARE_MS = DAY_MS;

/** The end of a share started now: the duration clamped to 1 hour … 365 days, 24 hours when invalid. */
export function shareEnd(now: number, durationMs: unknown): number {
  const valid = typeof durationMs === 'number' && Number.isFinite(durationMs) && durationMs > 0;
  const ms = valid ? Math.min(365 * DAY_MS, Math.max(HOUR_MS, durationMs)) : DEFAULT_SHARE_MS;
  return now + ms;
}

export interface FloatPlanShare {
  friendUid: string;
  startedAt: number;
  expiresAt: number;
  createdBy: string;
  email: string | null;
}

export const isShareActive = (share: {expiresAt: number}, now: number) => now < share.expiresAt;

/** The cloud refused the member's role (HTTP 403), rather than failing to answer. */
export const refusedForRole = (error: unknown): boolean => error instanceof CloudWriteError && error.status === 403;

export class FloatPlanRefused extends Error {
  override name = 'FloatPlanRefused';
}

const floatPlanDoc = (vid: string) => `vehicles/${vid}/floatPlan/current`;
const sharesCollection = (vid: string) => `vehicles/${vid}/floatPlanShares`;

function signedIn(options: CloudCallOptions): boolean {
  // A caller that brings its own token decides for itself; otherwise the session must have a user.
  return options.getIdToken !== undefined || cloudSession().uid() !== null;
}

export function floatPlanBody(vid: string, route: Route): JsonRecord {
  const body: JsonRecord = {
    vid,
    id: route.id,
    waypoints: route.waypoints.map((w) => {
      const point: JsonRecord = {id: w.id};
      if (w.name !== '') point.name = w.name;
      point.lat = w.lat;
      point.lon = w.lon;
      return point;
    }),
    plannedSpeedKts: route.plannedSpeedKts,
    departAt: route.departAt === null ? null : Math.round(route.departAt),
  };
  if (route.name !== '') body.name = route.name;
  return body;
}

export async function publishFloatPlan(vid: string, route: Route, options: CloudCallOptions = {}): Promise<void> {
  if (!signedIn(options)) throw new FloatPlanRefused('Sign in to publish a float plan.');
  if (vid === '') throw new FloatPlanRefused('There is no vessel to publish the float plan for.');
  const count = route.waypoints.length;
  if (count < 1 || count > PUBLISH_WAYPOINT_LIMIT) {
    throw new FloatPlanRefused(`A float plan holds 1 to ${PUBLISH_WAYPOINT_LIMIT} waypoints.`);
  }
  await cloudWrite(FLOAT_PLAN_PATH, floatPlanBody(vid, route), {method: 'PUT'}, options);
}

export async function withdrawFloatPlan(vid: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(FLOAT_PLAN_PATH, {vid}, {method: 'DELETE'}, options);
}

/** The published plan; null when there is none or it cannot be read as a route. */
export async function readFloatPlan(vid: string, options: CloudCallOptions = {}): Promise<Route | null> {
  const snapshot = await cloudRead.get(floatPlanDoc(vid), options);
  if (!snapshot.exists()) return null;
  return parseRoute(snapshot.data());
}

export async function shareFloatPlan(
  vid: string,
  friendUid: string,
  email: string | null,
  expiresAt: number,
  {now = Date.now(), ...options}: CloudCallOptions & {now?: number} = {},
): Promise<void> {
  if (!signedIn(options)) throw new FloatPlanRefused('Sign in to share a float plan.');
  if (!Number.isFinite(expiresAt) || expiresAt <= now) throw new FloatPlanRefused('A share must end in the future.');
  const body: JsonRecord = {vid, friendUid};
  if (email) body.email = email;
  body.expiresAt = Math.round(expiresAt);
  await cloudWrite(FLOAT_PLAN_SHARE_PATH, body, {method: 'PUT'}, options);
}

export async function unshareFloatPlan(vid: string, friendUid: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(FLOAT_PLAN_SHARE_PATH, {vid, friendUid}, {method: 'DELETE'}, options);
}

export async function pruneFloatPlanShares(vid: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite(FLOAT_PLAN_PRUNE_PATH, {vid}, {}, options);
}

const finiteTime = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

function readShare(id: string, data: unknown): FloatPlanShare | null {
  if (!isRecord(data)) return null;
  const expiresAt = finiteTime(data.expiresAt);
  if (expiresAt === null) return null;
  return {
    friendUid: id,
    startedAt: finiteTime(data.startedAt) ?? 0,
    expiresAt,
    createdBy: typeof data.createdBy === 'string' ? data.createdBy : '',
    email: typeof data.email === 'string' && data.email !== '' ? data.email : null,
  };
}

/** The vessel's shares, newest start first. */
export async function listFloatPlanShares(vid: string, options: CloudCallOptions = {}): Promise<FloatPlanShare[]> {
  const snapshot = await cloudRead.getDocs({collection: sharesCollection(vid)}, options);
  return snapshot.docs
    .map((doc) => readShare(doc.id, doc.data()))
    .filter((share): share is FloatPlanShare => share !== null)
    .sort((a, b) => b.startedAt - a.startedAt);
}

/** When the signed-in user's access to the vessel's plan ends; null when unknown. */
export async function myFloatPlanAccessEnd(
  vid: string,
  {uid = cloudSession().uid(), ...options}: CloudCallOptions & {uid?: string | null} = {},
): Promise<number | null> {
  if (!uid) return null;
  const snapshot = await cloudRead.get(`${sharesCollection(vid)}/${uid}`, options);
  if (!snapshot.exists()) return null;
  return finiteTime((snapshot.data() as JsonRecord).expiresAt);
}

export interface VesselFriend {
  uid: string;
  email: string;
}

/** The vessel's friends, the only people a float plan can be shared with. */
export async function listVesselFriends(vid: string, options: CloudCallOptions = {}): Promise<VesselFriend[]> {
  const snapshot = await cloudRead.getDocs({collection: `vehicles/${vid}/friends`}, options);
  return snapshot.docs.map((doc) => {
    const data = doc.data() ?? {};
    return {uid: doc.id, email: typeof data.email === 'string' && data.email !== '' ? data.email : doc.id};
  });
}

export interface FriendBoat {
  vid: string;
  vesselName: string | null;
}

/** The boats the user is a friend of: accepted invitations to them, one per vessel. */
export async function listFriendBoats({
  uid = cloudSession().uid(),
  ...options
}: CloudCallOptions & {uid?: string | null} = {}): Promise<FriendBoat[]> {
  if (!uid) return [];
  const snapshot = await cloudRead.getDocs(
    {
      collection: 'friendInvites',
      where: [
        {field: 'friendUid', op: '==', value: uid},
        {field: 'status', op: '==', value: 'accepted'},
      ],
    },
    options,
  );
  const boats = new Map<string, FriendBoat>();
  for (const doc of snapshot.docs) {
    const data = doc.data() ?? {};
    const vid = data.vehicleId;
    if (typeof vid !== 'string' || vid === '' || boats.has(vid)) continue;
    const name = typeof data.vehicleName === 'string' && data.vehicleName.trim() !== '' ? data.vehicleName : null;
    boats.set(vid, {vid, vesselName: name});
  }
  return [...boats.values()];
}
