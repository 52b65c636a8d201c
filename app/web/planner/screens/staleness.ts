// When the route editor's results are stale and which run an edit starts: the keys that discard
// a depth result and a plan, the rebuild on a moved placed waypoint, the delayed re-check of depths
// after an edit that only moved routed points, and when a joined plan is drawn as a preview.

import type {PlannerSettings} from '../route/planner_settings';
import {placedWaypoints, type Route, type Waypoint} from '../route/route_model';

export const DEPTH_RECHECK_DELAY_MS = 700;

const points = (waypoints: readonly Waypoint[]) => waypoints.map((w) => `${w.lat},${w.lon}`).join(';');

export const routeKey = (route: Route) => `${route.id}:${points(route.waypoints)}`;
export const boatKey = (settings: Pick<PlannerSettings, 'draftM' | 'keelClearanceM'>) =>
  `${settings.draftM}:${settings.keelClearanceM}`;
export const placedSignature = (route: Route) => points(placedWaypoints(route));

export interface StaleKeys {
  route: string;
  boat: string;
}

/** What a change of either key does: the results go; a new boat rebuilds an open route. */
export function afterKeysChange(
  before: StaleKeys,
  now: StaleKeys,
  {routeViewOpen, placedCount}: {routeViewOpen: boolean; placedCount: number},
): {discard: boolean; build: boolean} {
  const discard = before.route !== now.route || before.boat !== now.boat;
  return {discard, build: before.boat !== now.boat && routeViewOpen && placedCount >= 2};
}

export type EditSource = 'map' | 'table' | 'search';

/** What an edit starts: a build when the placed points changed, else on the map a later depth check. */
export function afterEdit(before: Route, after: Route, source: EditSource): {build: boolean; recheckDepths: boolean} {
  if (placedSignature(before) !== placedSignature(after)) return {build: true, recheckDepths: false};
  return {build: false, recheckDepths: source === 'map' && after.waypoints.length >= 2};
}

/** Whether the joined plan still differs from the route, and so is drawn as a dashed preview. */
export function showsPreview(route: Route, joined: readonly Waypoint[] | null): boolean {
  if (!joined) return false;
  if (joined.length !== route.waypoints.length) return true;
  return joined.some((w, i) => {
    const mine = route.waypoints[i] as Waypoint;
    return w.lat !== mine.lat || w.lon !== mine.lon;
  });
}

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realTimers: Timers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof globalThis.setTimeout>),
};

/** Runs `run` once the edits have stopped for the delay; each edit starts the wait again. */
export function delayedRecheck(run: () => void, delayMs = DEPTH_RECHECK_DELAY_MS, timers: Timers = realTimers) {
  let pending: unknown = null;
  return {
    edited() {
      if (pending !== null) timers.clearTimeout(pending);
      pending = timers.setTimeout(() => {
        pending = null;
        run();
      }, delayMs);
    },
    cancel() {
      if (pending !== null) timers.clearTimeout(pending);
      pending = null;
    },
  };
}
