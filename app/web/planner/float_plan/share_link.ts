// Route share links: a self-contained token for the product's web trip planner carrying the
// waypoints, name, speed, departure and, from the route editor, the latest depth findings.

import {config} from '../../base/config';
import type {DepthCheckResult, Verdict} from '../depth_check/depth_check';
import type {Route} from '../route/route_model';

export const TOKEN_PREFIX = '1.';
export const NAME_LIMIT = 60;
export const LINK_WAYPOINT_LIMIT = 200;
const MAX_SPEED_KTS = 80;
/** The last millisecond of the year 9999. */
const MAX_DEPART_MS = 253402300799999;

export type LinkWaypoint = [number, number] | [number, number, string] | [number, number, string, 1];
export type LinkRun = [string, number | null, ...number[]];
export type LinkDanger = [number, number, string, number | null, number | null];

export interface LinkPayload {
  w: LinkWaypoint[];
  n?: string;
  s?: number;
  d?: number;
  c?: {d: number; k: number | null; t: number; r: LinkRun[]; z: LinkDanger[]};
}

const RUN_CODES: Partial<Record<Verdict, string>> = {shallow: 's', unknown: 'u', hazard: 'h'};

const round = (value: number, places: number) => {
  const factor = 10 ** places;
  return Math.round(value * factor) / factor;
};
const round2OrNull = (value: number | null | undefined) =>
  typeof value === 'number' && Number.isFinite(value) ? round(value, 2) : null;
// Cut by code point so a name never ends in half a character.
const cut = (text: string) => Array.from(text).slice(0, NAME_LIMIT).join('');

function depthFindings(result: DepthCheckResult, now: number): LinkPayload['c'] {
  const runs: LinkRun[] = [];
  let current: {verdict: Verdict; run: LinkRun} | null = null;
  for (const sample of result.samples) {
    const code = RUN_CODES[sample.verdict];
    if (!code) {
      current = null;
      continue;
    }
    if (!current || current.verdict !== sample.verdict) {
      current = {verdict: sample.verdict, run: [code, null]};
      runs.push(current.run);
    }
    const depth = round2OrNull(sample.depthM);
    if (depth !== null && (current.run[1] === null || depth < current.run[1])) current.run[1] = depth;
    current.run.push(round(sample.lat, 5), round(sample.lon, 5));
  }
  const dangers: LinkDanger[] = result.hazardCheck.hazards.map(({hazard}) => [
    round(hazard.lat, 5),
    round(hazard.lon, 5),
    hazard.objectClass,
    hazard.watlev,
    round2OrNull(hazard.valsouM),
  ]);
  return {
    d: round(result.draftM as number, 2),
    k: round2OrNull(result.keelClearanceM),
    t: Math.round(now),
    r: runs,
    z: dangers,
  };
}

export function linkPayload(route: Route, depthResult: DepthCheckResult | null = null, now = Date.now()): LinkPayload {
  const payload: LinkPayload = {
    w: route.waypoints.map((waypoint): LinkWaypoint => {
      const lat = round(waypoint.lat, 5);
      const lon = round(waypoint.lon, 5);
      const name = cut(waypoint.name);
      if (waypoint.via === 'routed') return [lat, lon, name, 1];
      return name === '' ? [lat, lon] : [lat, lon, name];
    }),
  };
  const name = cut(route.name);
  if (name !== '') payload.n = name;
  const speed = route.plannedSpeedKts;
  if (typeof speed === 'number' && speed > 0 && speed <= MAX_SPEED_KTS) payload.s = round(speed, 2);
  const depart = route.departAt;
  if (typeof depart === 'number' && depart > 0 && depart <= MAX_DEPART_MS) payload.d = Math.round(depart);
  if (depthResult && typeof depthResult.draftM === 'number' && Number.isFinite(depthResult.draftM)) {
    payload.c = depthFindings(depthResult, now);
  }
  return payload;
}

function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function encodeShareToken(payload: LinkPayload): string {
  return TOKEN_PREFIX + base64Url(new TextEncoder().encode(JSON.stringify(payload)));
}

/** The link to the web trip planner, or null for a route with no waypoints or too many. */
export function shareLink(
  route: Route,
  depthResult: DepthCheckResult | null = null,
  {address = config.tripPlannerUrl, now = Date.now()}: {address?: string; now?: number} = {},
): string | null {
  const count = route.waypoints.length;
  if (count === 0 || count > LINK_WAYPOINT_LIMIT) return null;
  return `${address.replace(/\/+$/, '')}/#r=${encodeShareToken(linkPayload(route, depthResult, now))}`;
}
