// Routes and their derived figures: legs, distances, bearings, running times, arrival times and a
// densified path for sampling. Pure: nothing here reads storage or the network.

import {distance, initialBearing, interpolate, isValidPosition, type LatLon} from './geo';
import {newRouteId} from './ids';

export type WaypointVia = 'placed' | 'routed';

export interface Waypoint {
  id: string;
  name: string;
  lat: number;
  lon: number;
  via: WaypointVia;
}

export interface Route {
  id: string;
  name: string;
  waypoints: Waypoint[];
  plannedSpeedKts: number | null;
  departAt: number | null;
  updatedAt: number;
}

export interface RouteLeg {
  from: Waypoint;
  to: Waypoint;
  distanceM: number;
  bearingDeg: number;
  durationSec: number | null;
  arriveAt: number | null;
}

export interface RouteSummary {
  distanceM: number;
  durationSec: number | null;
  arriveAt: number | null;
  waypointCount: number;
  legCount: number;
}

const MAX_DENSE_POINTS = 1000;

function speedMps(route: Route): number | null {
  const kts = route.plannedSpeedKts;
  return typeof kts === 'number' && Number.isFinite(kts) && kts > 0 ? (kts * 1852) / 3600 : null;
}

export function routeLegs(route: Route): RouteLeg[] {
  const points = route.waypoints;
  if (points.length < 2) return [];
  const speed = speedMps(route);
  const legs: RouteLeg[] = [];
  let running = 0;
  let timed = true;
  for (let i = 1; i < points.length; i++) {
    const from = points[i - 1]!;
    const to = points[i]!;
    const distanceM = distance(from, to);
    const durationSec = speed === null ? null : distanceM / speed;
    if (durationSec === null) timed = false;
    else running += durationSec;
    const arriveAt = timed && route.departAt !== null ? route.departAt + Math.round(running * 1000) : null;
    legs.push({from, to, distanceM, bearingDeg: initialBearing(from, to), durationSec, arriveAt});
  }
  return legs;
}

export function routeSummary(route: Route): RouteSummary {
  const legs = routeLegs(route);
  let distanceM = 0;
  let durationSec: number | null = 0;
  for (const leg of legs) {
    distanceM += leg.distanceM;
    durationSec = durationSec === null || leg.durationSec === null ? null : durationSec + leg.durationSec;
  }
  if (legs.length === 0) durationSec = speedMps(route) === null ? null : 0;
  const arriveAt = legs.length > 0 ? legs[legs.length - 1]!.arriveAt : durationSec !== null ? route.departAt : null;
  return {distanceM, durationSec, arriveAt, waypointCount: route.waypoints.length, legCount: legs.length};
}

/**
 * The route's path with points added every `stepM` metres, growing the step so the path stays
 * within 1000 points. Every waypoint is kept, so a route of more than 999 legs yields one point
 * per waypoint and more than 1000 in all.
 */
export function densifyRoute(route: Route, stepM: number): LatLon[] {
  const points = route.waypoints;
  if (points.length === 0) return [];
  const first = points[0]!;
  if (points.length === 1) return [{lat: first.lat, lon: first.lon}];
  const legCount = points.length - 1;
  let total = 0;
  for (let i = 1; i < points.length; i++) total += distance(points[i - 1]!, points[i]!);
  const requested = typeof stepM === 'number' && stepM > 0 ? stepM : Infinity;
  const budget = MAX_DENSE_POINTS - 1 - legCount;
  const step = budget > 0 ? Math.max(requested, total / budget) : Infinity;
  const out: LatLon[] = [{lat: first.lat, lon: first.lon}];
  for (let i = 1; i < points.length; i++) {
    const from = points[i - 1]!;
    const to = points[i]!;
    const n = Math.max(1, Math.ceil(distance(from, to) / step));
    for (let k = 1; k < n; k++) out.push(interpolate(from, to, k / n));
    out.push({lat: to.lat, lon: to.lon});
  }
  return out;
}

export function placedWaypoints(route: Route): Waypoint[] {
  return route.waypoints.filter((w) => w.via === 'placed');
}

export function stopCount(route: Route): number {
  return Math.max(0, placedWaypoints(route).length - 2);
}

export function updateWaypoint(route: Route, id: string, change: {lat?: number; lon?: number; name?: string}): Route {
  const index = route.waypoints.findIndex((w) => w.id === id);
  if (index < 0) return route;
  const current = route.waypoints[index]!;
  const next: Waypoint = {
    ...current,
    lat: change.lat ?? current.lat,
    lon: change.lon ?? current.lon,
    name: change.name ?? current.name,
  };
  if (!isValidPosition(next.lat, next.lon)) return route;
  const waypoints = route.waypoints.slice();
  waypoints[index] = next;
  return {...route, waypoints};
}

export function removeWaypoint(route: Route, id: string): Route {
  if (!route.waypoints.some((w) => w.id === id)) return route;
  return {...route, waypoints: route.waypoints.filter((w) => w.id !== id)};
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A number, or a non-empty text holding one; anything else is NaN. */
function coordinate(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return NaN;
}

const nonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== '';

/** Reads a stored route; one unreadable waypoint rejects the whole route. */
export function parseRoute(value: unknown, makeId: () => string = newRouteId): Route | null {
  if (!isObject(value)) return null;
  const stored = value.waypoints;
  const waypoints: Waypoint[] = [];
  if (stored !== undefined && stored !== null) {
    if (!Array.isArray(stored)) return null;
    const seen = new Set<string>();
    for (const element of stored) {
      if (!isObject(element)) return null;
      const lat = coordinate(element.lat);
      const lon = coordinate(element.lon);
      if (!isValidPosition(lat, lon)) return null;
      let id = nonEmptyText(element.id) ? element.id : makeId();
      while (seen.has(id)) id = makeId();
      seen.add(id);
      waypoints.push({
        id,
        name: typeof element.name === 'string' ? element.name : '',
        lat,
        lon,
        via: element.via === 'routed' ? 'routed' : 'placed',
      });
    }
  }
  const speed = value.plannedSpeedKts;
  const departAt = value.departAt;
  const updatedAt = value.updatedAt;
  return {
    id: nonEmptyText(value.id) ? value.id : makeId(),
    name: typeof value.name === 'string' ? value.name : '',
    waypoints,
    plannedSpeedKts: typeof speed === 'number' && speed > 0 && Number.isFinite(speed) ? speed : null,
    departAt: typeof departAt === 'number' && Number.isFinite(departAt) ? departAt : null,
    updatedAt: typeof updatedAt === 'number' && Number.isFinite(updatedAt) ? updatedAt : 0,
  };
}

/**
 * The route at the speed it is planned for: its own planned speed, else the default speed of the
 * planner's settings (null when neither is set). What is saved keeps its own (maybe none).
 */
export function routeAtSpeed(route: Route, defaultSpeedKts: number | null): Route {
  return route.plannedSpeedKts === null && defaultSpeedKts !== null
    ? {...route, plannedSpeedKts: defaultSpeedKts}
    : route;
}

/** The name to show: the trimmed name, else one made from the named waypoints. */
export function routeDisplayName(route: Route): string {
  const name = route.name.trim();
  if (name !== '') return name;
  const named = route.waypoints.map((w) => w.name.trim()).filter((n) => n !== '');
  if (named.length > 0) {
    const first = named[0]!;
    const last = named[named.length - 1]!;
    return named.length > 1 && first !== last ? `${first} → ${last}` : first;
  }
  const n = route.waypoints.length;
  if (n === 0) return 'Empty route';
  return n === 1 ? 'Unnamed route (1 point)' : `Unnamed route (${n} points)`;
}
