// The route editing map's rules: where it opens, the box it fits, what a press on the map or on a
// waypoint means (a tap adds or selects, a drag past 8 px moves), and the new waypoints it makes.

import {randomId} from '../route/ids';
import type {Route, Waypoint} from '../route/route_model';

/** A press that moved no further than this is a tap. */
export const TAP_SLOP_PX = 8;
export const DEFAULT_CENTRE = {lat: 39.5, lon: -98.35};

export const newMapWaypointId = () => `wp_${randomId(9)}`;

export interface LatLon {
  lat: number;
  lon: number;
}

/** The map's first camera: on the vessel, else the middle of the waypoints, else the default. */
export function openingCamera(route: Route, vessel: LatLon | null): LatLon & {zoom: number} {
  const box = waypointBox(route.waypoints);
  const zoom = vessel || route.waypoints.length > 0 ? 10 : 4;
  if (vessel) return {lat: vessel.lat, lon: vessel.lon, zoom};
  if (box) return {lat: (box[0][1] + box[1][1]) / 2, lon: (box[0][0] + box[1][0]) / 2, zoom};
  return {...DEFAULT_CENTRE, zoom};
}

/** [[west, south], [east, north]] of the waypoints; null without any. */
export function waypointBox(waypoints: readonly LatLon[]): [[number, number], [number, number]] | null {
  if (waypoints.length === 0) return null;
  const lats = waypoints.map((w) => w.lat);
  const lons = waypoints.map((w) => w.lon);
  return [
    [Math.min(...lons), Math.min(...lats)],
    [Math.max(...lons), Math.max(...lats)],
  ];
}

export const isTap = (dx: number, dy: number) => Math.hypot(dx, dy) <= TAP_SLOP_PX;

/** The route with a new unnamed waypoint at the end; answers its id too. */
export function addWaypoint(route: Route, at: LatLon, makeId = newMapWaypointId): {route: Route; id: string} {
  const id = makeId();
  const waypoint: Waypoint = {id, name: '', lat: at.lat, lon: at.lon, via: 'placed'};
  return {route: {...route, waypoints: [...route.waypoints, waypoint]}, id};
}
