// Float plans shared with the user, as their card shows them: which are still readable by the
// clock, their titles and the map view that shows a whole plan.

import type {Route, Waypoint} from '../route/route_model';

/** How often the card's clock moves on, hiding plans whose access has ended. */
export const SHARED_PLANS_CLOCK_MS = 30_000;
/** How often the list is read again while the page is visible. */
export const SHARED_PLANS_RELOAD_MS = 5 * 60_000;

export interface SharedPlan {
  vid: string;
  vesselName: string | null;
  plan: Route;
  /** When the user's access ends; null when not known. */
  accessEnd: number | null;
}

/** Plans with waypoints whose access end is unknown or still ahead. */
export function visiblePlans(plans: readonly SharedPlan[], now: number): SharedPlan[] {
  return plans.filter(
    (entry) => entry.plan.waypoints.length > 0 && (entry.accessEnd === null || entry.accessEnd > now),
  );
}

export function positionText(lat: number, lon: number): string {
  return `${Math.abs(lat).toFixed(4)}° ${lat < 0 ? 'S' : 'N'}, ${Math.abs(lon).toFixed(4)}° ${lon < 0 ? 'W' : 'E'}`;
}

const pointName = (w: Waypoint) => (w.name.trim() !== '' ? w.name.trim() : positionText(w.lat, w.lon));

export function sharedPlanTitle(plan: Route): string {
  if (plan.name.trim() !== '') return plan.name.trim();
  const first = plan.waypoints[0];
  const last = plan.waypoints[plan.waypoints.length - 1];
  if (first && last && plan.waypoints.length > 1) return `${pointName(first)} → ${pointName(last)}`;
  if (first) return pointName(first);
  return 'Float plan';
}

/** The centre of the waypoints' box and a zoom that shows it all. */
export function planView(plan: Route): {lat: number; lon: number; zoom: number} | null {
  if (plan.waypoints.length === 0) return null;
  const lats = plan.waypoints.map((w) => w.lat);
  const lons = plan.waypoints.map((w) => w.lon);
  const [south, north, west, east] = [Math.min(...lats), Math.max(...lats), Math.min(...lons), Math.max(...lons)];
  const lat = (south + north) / 2;
  const lon = (west + east) / 2;
  const extent = Math.max(0.01, east - west, (north - south) / Math.max(0.01, Math.cos((lat * Math.PI) / 180)));
  const zoom = Math.min(17, Math.max(4, Math.floor(Math.log2((1.5 * 360) / extent))));
  return {lat, lon, zoom};
}
