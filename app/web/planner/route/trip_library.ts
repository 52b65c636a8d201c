// The device's library of saved routes and trips, and the route being edited, in local storage.
// Unreadable entries are dropped and counted, never allowed to take the rest of the library down.

import {emitSettingsUpdated} from '../../base/events';
import {localStore} from '../../base/storage';
import {forgetKeyWriter, type KeyWriter, keyWriter} from '../../vessel/key_writers';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {distance} from './geo';
import {newRouteId} from './ids';
import {parseRoute, type Route, routeDisplayName, routeSummary, type Waypoint} from './route_model';

export interface Trip {
  id: string;
  name: string;
  routeIds: string[];
  updatedAt: number;
}

export interface TripLibrary {
  routes: Route[];
  trips: Trip[];
  droppedRoutes: number;
  droppedTrips: number;
}

export interface TripGap {
  afterIndex: number;
  fromRouteId: string;
  toRouteId: string;
  distanceM: number;
}

export interface ResolvedTrip {
  trip: Trip;
  routes: Route[];
  missingRouteIds: string[];
  gaps: TripGap[];
}

export const TRIP_LIBRARY_KEY = 'lt_trip_library';
export const CURRENT_ROUTE_KEY = 'lt_trip_route';

/** Routes whose ends lie closer than this join without a gap. */
const JOIN_M = 50;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const nonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== '';

export const emptyLibrary = (): TripLibrary => ({routes: [], trips: [], droppedRoutes: 0, droppedTrips: 0});

export function parseLibrary(value: unknown, makeId: () => string = newRouteId): TripLibrary {
  const library = emptyLibrary();
  if (!isObject(value)) return library;
  const routes = value.routes;
  if (routes !== undefined && !Array.isArray(routes)) return library;
  const routeIds = new Set<string>();
  for (const stored of routes ?? []) {
    const route = parseRoute(stored, makeId);
    if (route === null || routeIds.has(route.id)) {
      library.droppedRoutes++;
      continue;
    }
    routeIds.add(route.id);
    library.routes.push(route);
  }
  const trips = Array.isArray(value.trips) ? value.trips : [];
  const tripIds = new Set<string>();
  for (const stored of trips) {
    if (!isObject(stored) || (stored.routeIds !== undefined && !Array.isArray(stored.routeIds))) {
      library.droppedTrips++;
      continue;
    }
    const id = nonEmptyText(stored.id) ? stored.id : makeId();
    if (tripIds.has(id)) {
      library.droppedTrips++;
      continue;
    }
    tripIds.add(id);
    const ids: string[] = [];
    for (const routeId of (stored.routeIds as unknown[] | undefined) ?? []) {
      if (nonEmptyText(routeId) && !ids.includes(routeId)) ids.push(routeId);
    }
    const updatedAt = stored.updatedAt;
    library.trips.push({
      id,
      name: typeof stored.name === 'string' ? stored.name : '',
      routeIds: ids,
      updatedAt: typeof updatedAt === 'number' && Number.isFinite(updatedAt) ? updatedAt : 0,
    });
  }
  return library;
}

export function loadLibrary(): TripLibrary {
  return parseLibrary(localStore.json(TRIP_LIBRARY_KEY));
}

/** A change made here: who changed the library elsewhere before is no longer the news. */
export function saveLibrary(library: TripLibrary): void {
  forgetKeyWriter(readActiveVehicleId(), TRIP_LIBRARY_KEY);
  localStore.setJson(TRIP_LIBRARY_KEY, {routes: library.routes, trips: library.trips});
  emitSettingsUpdated();
}

/** Who last changed the active vessel's library from elsewhere; null when this device did. */
export function libraryChangedBy(): KeyWriter | null {
  return keyWriter(readActiveVehicleId(), TRIP_LIBRARY_KEY);
}

export function upsertRoute(library: TripLibrary, route: Route): TripLibrary {
  return {...library, routes: [route, ...library.routes.filter((r) => r.id !== route.id)]};
}

export function deleteRoute(library: TripLibrary, id: string): TripLibrary {
  return {...library, routes: library.routes.filter((r) => r.id !== id)};
}

export function findRoute(library: TripLibrary, id: string): Route | null {
  return library.routes.find((r) => r.id === id) ?? null;
}

export function upsertTrip(library: TripLibrary, trip: Trip): TripLibrary {
  return {...library, trips: [trip, ...library.trips.filter((t) => t.id !== trip.id)]};
}

export function deleteTrip(library: TripLibrary, id: string): TripLibrary {
  return {...library, trips: library.trips.filter((t) => t.id !== id)};
}

export function resolveTrip(library: TripLibrary, trip: Trip): ResolvedTrip {
  const routes: Route[] = [];
  const missingRouteIds: string[] = [];
  for (const id of trip.routeIds) {
    const route = findRoute(library, id);
    if (route) routes.push(route);
    else missingRouteIds.push(id);
  }
  const gaps: TripGap[] = [];
  for (let i = 0; i + 1 < routes.length; i++) {
    const last = routes[i]!.waypoints.at(-1);
    const first = routes[i + 1]!.waypoints[0];
    if (!last || !first) continue;
    const gap = distance(last, first);
    if (gap > JOIN_M)
      gaps.push({afterIndex: i, fromRouteId: routes[i]!.id, toRouteId: routes[i + 1]!.id, distanceM: gap});
  }
  return {trip, routes, missingRouteIds, gaps};
}

/** The route being edited, from its stored text; null when there is none or it cannot be read. */
export function parseCurrentRoute(text: string | null): Route | null {
  if (text === null || text === '') return null;
  try {
    return parseRoute(JSON.parse(text) as unknown);
  } catch {
    return null;
  }
}

/** One save puts the route in both stores: the one being edited and the first of the library. */
export function saveCurrentRoute(route: Route): void {
  localStore.setJson(CURRENT_ROUTE_KEY, route);
  saveLibrary(upsertRoute(loadLibrary(), route));
}

export function clearCurrentRoute(): void {
  localStore.setText(CURRENT_ROUTE_KEY, '');
  emitSettingsUpdated();
}

export function tripDisplayName(trip: Trip, routes: readonly Route[]): string {
  const name = trip.name.trim();
  if (name !== '') return name;
  if (routes.length === 0) return 'Empty trip';
  const first = routes[0]!.waypoints[0]?.name.trim() ?? '';
  const last = routes[routes.length - 1]!.waypoints.at(-1)?.name.trim() ?? '';
  if (first === '' || last === '')
    return routes.length === 1 ? routeDisplayName(routes[0]!) : `${routes.length} routes`;
  return first === last ? first : `${first} → ${last}`;
}

/** The trip's routes as one path, without repeating the joint where two routes meet. */
export function tripAsRoute(resolved: ResolvedTrip): Route {
  const waypoints: Waypoint[] = [];
  for (const route of resolved.routes) {
    for (const waypoint of route.waypoints) {
      const kept = waypoints.at(-1);
      if (kept && kept !== waypoint && distance(kept, waypoint) <= JOIN_M) continue;
      waypoints.push(waypoint);
    }
  }
  return {
    id: `trip:${resolved.trip.id}`,
    name: resolved.trip.name,
    waypoints,
    plannedSpeedKts: null,
    departAt: resolved.routes[0]?.departAt ?? null,
    updatedAt: resolved.trip.updatedAt,
  };
}

export interface TripTotals {
  distanceM: number;
  gapDistanceM: number;
  durationSec: number | null;
  routeCount: number;
  hasHoles: boolean;
}

export function tripTotals(resolved: ResolvedTrip): TripTotals {
  let distanceM = 0;
  let durationSec: number | null = 0;
  for (const route of resolved.routes) {
    const summary = routeSummary(route);
    distanceM += summary.distanceM;
    durationSec = durationSec === null || summary.durationSec === null ? null : durationSec + summary.durationSec;
  }
  const gapDistanceM = resolved.gaps.reduce((sum, gap) => sum + gap.distanceM, 0);
  return {
    distanceM,
    gapDistanceM,
    durationSec,
    routeCount: resolved.routes.length,
    hasHoles: resolved.gaps.length > 0 || resolved.missingRouteIds.length > 0,
  };
}
