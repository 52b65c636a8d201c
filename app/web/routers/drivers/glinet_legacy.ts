// The position of a GL.iNet router on 3.x firmware, through its legacy API: a form sign-in for a
// token, then the GPS read. Used only when the router has no 4.x JSON-RPC.

import {asRecord, isRecord, parseJson} from '../../base/json';
import {isNativeBuild} from '../../platform/build_flags';
import {BROWSER_CANNOT_REACH_LAN, lanFetch} from '../../platform/lan_fetch';
import {reportedAccuracy} from '../../vessel/location';
import {type GpsFix, isPlausibleFix, numberOf} from './driver';

export const LEGACY_TEXTS = {
  noFix: 'Router reachable, but no GPS fix reported — check that this model has GPS and that its antenna is connected.',
} as const;

async function legacyToken(base: string, password: string): Promise<string | null> {
  try {
    const response = await lanFetch(`${base}/api/router/login`, {
      method: 'POST',
      headers: {'Content-Type': 'application/x-www-form-urlencoded'},
      body: `pwd=${encodeURIComponent(password)}`,
    });
    const token = asRecord(parseJson(await response.text())).token;
    return response.ok && typeof token === 'string' && token !== '' ? token : null;
  } catch {
    // A failed sign-in leaves no token: some 3.x builds answer the read without one.
    return null;
  }
}

/** The fix in a legacy answer: the first candidate object with a plausible position. */
export function legacyFix(answer: unknown): GpsFix | null {
  const root = asRecord(answer);
  const result = asRecord(root.result);
  for (const candidate of [result.info, root.result, root.info, root.data, answer]) {
    if (!isRecord(candidate)) continue;
    const lat = numberOf(candidate.lat ?? candidate.latitude);
    const lon = numberOf(candidate.lng ?? candidate.lon ?? candidate.longitude);
    if (!isPlausibleFix(lat, lon)) continue;
    return {lat: lat as number, lon: lon as number, ...reportedAccuracy(candidate.accuracy)};
  }
  return null;
}

export async function readLegacyGlinetGps(base: string, password: string): Promise<GpsFix> {
  if (!isNativeBuild) throw new Error(BROWSER_CANNOT_REACH_LAN);
  const token = await legacyToken(base, password);
  const query = token === null ? '' : `?token=${encodeURIComponent(token)}`;
  const response = await lanFetch(`${base}/api/router/gps/get${query}`);
  const fix = legacyFix(parseJson(await response.text()));
  if (!fix) throw new Error(LEGACY_TEXTS.noFix);
  return fix;
}
