// The friends area's records as the cloud keeps them: invitations, a vessel's friends, watch asks
// and the boats a person is a friend of, read from their documents; whether a friend's watch is in
// force; and the refusal made before anything is sent.

import {asFiniteNumber, type JsonRecord} from '../../base/json';
import {type WatchCategory, watchCategories} from './watch';

/** A refusal made here, before anything is sent. */
export class FriendRefused extends Error {
  override name = 'FriendRefused';
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const time = (value: unknown) => asFiniteNumber(value) ?? 0;

export interface FriendInvite {
  id: string;
  vehicleId: string;
  vehicleName: string;
  invitedBy: string;
  friendUid: string;
  friendEmail: string;
  status: string;
  expiresAt: number;
}

export interface VesselFriend {
  uid: string;
  email: string;
  categories: WatchCategory[];
  /** 0 for none. */
  categoriesExpireAt: number;
  autoAccept: boolean;
  inviteId: string;
  addedAt: number;
}

export interface WatchAsk {
  id: string;
  vehicleId: string;
  vehicleName: string;
  askedBy: string;
  friendUid: string;
  friendEmail: string;
  categories: WatchCategory[];
  status: string;
  createdAt: number;
  expiresAt: number;
}

/** A boat the user is a friend of. */
export interface FriendBoat {
  vid: string;
  name: string;
}

export function readInvite(id: string, data: JsonRecord): FriendInvite {
  return {
    id,
    vehicleId: text(data.vehicleId),
    vehicleName: text(data.vehicleName),
    invitedBy: text(data.invitedBy),
    friendUid: text(data.friendUid),
    friendEmail: text(data.friendEmail),
    status: text(data.status),
    expiresAt: time(data.expiresAt),
  };
}

export function readFriend(uid: string, data: JsonRecord): VesselFriend {
  return {
    uid,
    email: text(data.email),
    categories: watchCategories(data.categories),
    categoriesExpireAt: time(data.categoriesExpireAt),
    autoAccept: data.autoAccept === true,
    inviteId: text(data.inviteId),
    addedAt: time(data.addedAt),
  };
}

export function readAsk(id: string, data: JsonRecord): WatchAsk {
  return {
    id,
    vehicleId: text(data.vehicleId),
    vehicleName: text(data.vehicleName),
    askedBy: text(data.askedBy),
    friendUid: text(data.friendUid),
    friendEmail: text(data.friendEmail),
    categories: watchCategories(data.categories),
    status: text(data.status),
    createdAt: time(data.createdAt),
    expiresAt: time(data.expiresAt),
  };
}

/** Whether a friend's watch is in force now. */
export const isWatching = (friend: VesselFriend, at: number) =>
  friend.categories.length > 0 && (friend.categoriesExpireAt === 0 || friend.categoriesExpireAt > at);
