// Sharing the vessel's position in the cloud: its shares, a vessel's published position, publishing
// and withdrawing it, sharing with a friend, and ending a share (revoking a public link).

import {asFiniteNumber, isRecord, type JsonRecord} from '../../base/json';
import {cloudRead} from '../../cloud/cloud_read';
import {type CloudCallOptions, cloudWrite} from '../../cloud/cloud_write';
import {now, type Options, query} from './friend_calls';
import {FriendRefused} from './friend_records';
import {isShareActive, type LocationShare, readShare, writeShareUntil} from './location_share';

/** The vessel's shares, newest start first; notes on the device until when one is in force. */
const time = (value: unknown) => asFiniteNumber(value) ?? 0;

export async function listLocationShares(vid: string, options: Options = {}): Promise<LocationShare[]> {
  const shares = (await query(`vehicles/${vid}/locationShares`, [], options))
    .map(({id, data}) => readShare(id, data))
    .sort((a, b) => b.startedAt - a.startedAt);
  writeShareUntil(shares, now(options));
  return shares;
}

export interface LivePosition {
  lat: number;
  lon: number;
  ts: number;
}

/** A vessel's published position; null when there is none or it is out of range. */
export async function readLivePosition(vid: string, options: CloudCallOptions = {}): Promise<LivePosition | null> {
  const data = (await cloudRead.get(`vehicles/${vid}/livePosition/current`, options)).data();
  if (!data) return null;
  const lat = asFiniteNumber(data.lat);
  const lon = asFiniteNumber(data.lon);
  if (lat === null || lon === null || Math.abs(lat) > 90 || Math.abs(lon) > 180) return null;
  return {lat, lon, ts: time(data.ts)};
}

export async function publishPosition(
  vid: string,
  lat: number,
  lon: number,
  ts: number,
  options: CloudCallOptions = {},
): Promise<void> {
  await cloudWrite('/api/location/position', {vid, lat, lon, ts: Math.round(ts)}, {method: 'PUT'}, options);
}

export async function withdrawPosition(vid: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite('/api/location/position', {vid}, {method: 'DELETE'}, options);
}

export async function shareLocationWithFriend(
  vid: string,
  friendUid: string,
  email: string | null,
  expiresAt: number | null,
  options: CloudCallOptions = {},
): Promise<void> {
  const body: JsonRecord = {vid, friendUid};
  if (email) body.email = email;
  body.expiresAt = expiresAt === null ? null : Math.round(expiresAt);
  await cloudWrite('/api/location/share/friend', body, {method: 'PUT'}, options);
}

export async function stopFriendShare(vid: string, shareId: string, options: CloudCallOptions = {}): Promise<void> {
  await cloudWrite('/api/location/share/friend', {vid, shareId}, {method: 'DELETE'}, options);
}

export async function revokePublicLink(vid: string, token: string, options: CloudCallOptions = {}): Promise<void> {
  const answer = await cloudWrite('/api/location/share/revoke', {vid, token}, {}, options);
  if (!isRecord(answer) || answer.revoked !== true) throw new FriendRefused('Could not revoke the link.');
}

/**
 * Ends a share; when no other share is in force and the status page does not show the position,
 * withdraws the published position too (its failure is ignored).
 */
export async function stopShare(
  vid: string,
  share: LocationShare,
  others: readonly LocationShare[],
  statusPageShowsLocation: boolean,
  options: Options = {},
): Promise<void> {
  if (share.kind === 'public') await revokePublicLink(vid, share.token, options);
  else await stopFriendShare(vid, share.id, options);
  const at = now(options);
  const left = others.filter((s) => s.id !== share.id && isShareActive(s, at));
  writeShareUntil(left, at);
  if (left.length === 0 && !statusPageShowsLocation) {
    try {
      await withdrawPosition(vid, options);
    } catch {
      // The share has ended either way.
    }
  }
}
