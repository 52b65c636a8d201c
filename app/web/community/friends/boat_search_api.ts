// Finding boats in the cloud: public vessels by name (nearest first when the vessel's position is
// known) and the boats near a point on the map. A failed search answers none.

import {asFiniteNumber, isRecord} from '../../base/json';
import {type CloudCallOptions, cloudWrite} from '../../cloud/cloud_write';
import {me, type Options} from './friend_calls';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export interface FoundVessel {
  id: string;
  name: string;
  distanceMeters: number | null;
  token: string;
}

export async function searchVessels(
  q: string,
  near: {lat: number; lon: number} | null,
  options: Options = {},
): Promise<FoundVessel[]> {
  if (q.trim().length < 3 || !me(options)) return [];
  let path = `/api/vessel/search?q=${encodeURIComponent(q.trim())}`;
  if (near) path += `&lat=${near.lat}&lon=${near.lon}`;
  try {
    const answer = await cloudWrite(path, undefined, {method: 'GET'}, options);
    const vessels = isRecord(answer) && Array.isArray(answer.vessels) ? answer.vessels : [];
    return vessels.filter(isRecord).map((v) => ({
      id: text(v.id),
      name: text(v.name),
      distanceMeters: asFiniteNumber(v.distanceMeters),
      token: text(v.token),
    }));
  } catch {
    return [];
  }
}

/** "0.4 mi away" under a mile, else whole miles. */
export function milesAway(meters: number): string {
  const miles = meters / 1609.344;
  return `${meters < 1609 ? miles.toFixed(1) : Math.round(miles)} mi away`;
}

export interface NearbyBoat {
  id: string;
  name: string;
  lat: number;
  lon: number;
  visibility: string;
}

export async function nearbyBoats(
  lat: number,
  lon: number,
  miles: number,
  options: CloudCallOptions = {},
): Promise<NearbyBoat[]> {
  try {
    const answer = await cloudWrite(
      `/api/location/discovery/nearby?lat=${lat}&lon=${lon}&miles=${miles}`,
      undefined,
      {method: 'GET'},
      options,
    );
    const boats = isRecord(answer) && Array.isArray(answer.boats) ? answer.boats : [];
    return boats.filter(isRecord).flatMap((b) => {
      const blat = asFiniteNumber(b.lat);
      const blon = asFiniteNumber(b.lon);
      if (blat === null || blon === null) return [];
      return [{id: text(b.id), name: text(b.name), lat: blat, lon: blon, visibility: text(b.visibility)}];
    });
  } catch {
    return [];
  }
}
