// The route being edited and what has been worked out for it: the stored route (or a new empty
// one), the planner settings, the build's plan and the depth check, each started by its run
// counter and discarded as soon as the route or the boat it was made for changes.

import {useCallback, useEffect, useRef, useState} from 'react';
import {messageOf} from '../../base/errors';
import {emitSettingsUpdated} from '../../base/events';
import {localStore} from '../../base/storage';
import {useStored} from '../../base/use_stored';
import {applyPlan, type RoutePlan} from '../build/plan_route';
import type {DepthCheckRun} from '../depth_check/run_depth_check';
import {newRouteId} from '../route/ids';
import {PLANNER_SETTINGS_KEY, type PlannerSettings, storedPlannerSettings} from '../route/planner_settings';
import {placedWaypoints, type Route} from '../route/route_model';
import {CURRENT_ROUTE_KEY, clearCurrentRoute, parseCurrentRoute, saveCurrentRoute} from '../route/trip_library';
import {
  afterEdit,
  afterKeysChange,
  boatKey,
  delayedRecheck,
  type EditSource,
  placedSignature,
  routeKey,
  type StaleKeys,
  type Timers,
} from './staleness';

export interface EditorServices {
  build(route: Route, settings: PlannerSettings): Promise<RoutePlan | null>;
  checkDepths(route: Route, settings: PlannerSettings, onUpdate: (run: DepthCheckRun) => void): Promise<unknown>;
  now(): number;
  timers?: Timers;
}

const parseJson = (text: string | null): unknown => {
  if (text === null || text === '') return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
};

export const parseSettingsText = (text: string | null) => storedPlannerSettings(parseJson(text));

export const emptyRoute = (now: number): Route => ({
  id: newRouteId(),
  name: '',
  waypoints: [],
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: now,
});

/** Makes a route the one being edited without moving it in the library. */
export function openAsCurrent(route: Route): void {
  localStore.setJson(CURRENT_ROUTE_KEY, route);
  emitSettingsUpdated();
}

/** The keys the last results were made for, kept for the app run. */
let lastKeys: StaleKeys | null = null;

/** Forgets what the editor saw last; for tests that start a new run. */
export function forgetEditorKeys(): void {
  lastKeys = null;
}

export interface RouteEditor {
  route: Route;
  settings: PlannerSettings;
  plan: RoutePlan | null;
  building: boolean;
  buildError: string | null;
  depth: DepthCheckRun | null;
  /** An edit from the map, the waypoint table or the place search: saved, then rebuilt or re-checked. */
  edit(next: Route, source: EditSource): void;
  /** A change that needs no run (name, speed, departure). */
  save(next: Route): void;
  build(): void;
  checkDepths(): void;
  clear(): void;
}

/**
 * The editor of the stored route; given `viewing`, that route is shown instead and nothing is saved,
 * built or cleared (a member who may not change the owner's plans reads them).
 */
export function useRouteEditor(
  services: EditorServices,
  routeViewOpen: boolean,
  viewing: Route | null = null,
): RouteEditor {
  const settings = useStored(PLANNER_SETTINGS_KEY, parseSettingsText);
  const stored = useStored(CURRENT_ROUTE_KEY, parseCurrentRoute);
  const [fresh, setFresh] = useState(() => emptyRoute(services.now()));
  const readOnly = viewing !== null;
  const route = viewing ?? stored ?? fresh;
  const [plan, setPlan] = useState<RoutePlan | null>(null);
  const [building, setBuilding] = useState(false);
  const [buildError, setBuildError] = useState<string | null>(null);
  const [depth, setDepth] = useState<DepthCheckRun | null>(null);
  const [buildRuns, setBuildRuns] = useState(0);
  const [depthRuns, setDepthRuns] = useState(0);
  // The keys outlive the screen: a draft changed on the Trip Settings page is seen on the way back.
  const keys = useRef<StaleKeys>(lastKeys ?? {route: routeKey(route), boat: boatKey(settings)});
  const latest = useRef({route, settings, services, readOnly});
  latest.current = {route, settings, services, readOnly};
  const runs = useRef({building: false, buildAgain: false, checking: false, checkAgain: false});
  const gone = useRef(false);
  const [recheck] = useState(() => delayedRecheck(() => setDepthRuns((n) => n + 1), undefined, services.timers));

  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
      recheck.cancel();
    };
  }, [recheck]);

  // Results belong to the route and the boat they were made for.
  useEffect(() => {
    const now = {route: routeKey(route), boat: boatKey(settings)};
    const change = afterKeysChange(keys.current, now, {
      routeViewOpen,
      placedCount: placedWaypoints(route).length,
    });
    keys.current = now;
    lastKeys = now;
    if (change.discard) {
      setPlan(null);
      setDepth(null);
      setBuildError(null);
    }
    if (change.build) setBuildRuns((n) => n + 1);
  }, [route, settings, routeViewOpen]);

  const save = useCallback((next: Route) => {
    if (latest.current.readOnly) return;
    saveCurrentRoute({...next, updatedAt: latest.current.services.now()});
  }, []);

  useEffect(() => {
    if (buildRuns === 0 || latest.current.readOnly) return;
    const {route: asked, settings: boat} = latest.current;
    if (placedWaypoints(asked).length < 2 || boat.draftM === null) return;
    if (runs.current.building) {
      // One build at a time; the latest route is built once this one ends.
      runs.current.buildAgain = true;
      return;
    }
    runs.current.building = true;
    setBuilding(true);
    setBuildError(null);
    const madeFor = `${asked.id}|${placedSignature(asked)}|${boatKey(boat)}`;
    latest.current.services
      .build(asked, boat)
      .then(
        (made) => {
          const {route: now, settings: nowBoat} = latest.current;
          if (gone.current || `${now.id}|${placedSignature(now)}|${boatKey(nowBoat)}` !== madeFor) return;
          if (made?.combined) {
            const applied = {...applyPlan(now, made), updatedAt: latest.current.services.now()};
            // The joined route is what the plan was made for: it must not discard it.
            keys.current = {...keys.current, route: routeKey(applied)};
            lastKeys = keys.current;
            saveCurrentRoute(applied);
            setDepth(null);
            setDepthRuns((n) => n + 1);
          }
          setPlan(made);
        },
        (error: unknown) => {
          if (!gone.current) setBuildError(messageOf(error));
        },
      )
      .finally(() => {
        runs.current.building = false;
        if (gone.current) return;
        setBuilding(false);
        if (runs.current.buildAgain) {
          runs.current.buildAgain = false;
          setBuildRuns((n) => n + 1);
        }
      });
  }, [buildRuns]);

  useEffect(() => {
    if (depthRuns === 0) return;
    const {route: asked, settings: boat} = latest.current;
    if (asked.waypoints.length < 2 || boat.draftM === null) return;
    if (runs.current.checking) {
      runs.current.checkAgain = true;
      return;
    }
    runs.current.checking = true;
    const madeFor = `${routeKey(asked)}|${boatKey(boat)}`;
    const current = () =>
      !gone.current && `${routeKey(latest.current.route)}|${boatKey(latest.current.settings)}` === madeFor;
    latest.current.services
      .checkDepths(asked, boat, (run) => {
        if (current()) setDepth(run);
      })
      .catch((error: unknown) => {
        if (current()) setDepth({result: null, survey: null, quality: null, error: messageOf(error), running: false});
      })
      .finally(() => {
        runs.current.checking = false;
        if (!gone.current && runs.current.checkAgain) {
          runs.current.checkAgain = false;
          setDepthRuns((n) => n + 1);
        }
      });
  }, [depthRuns]);

  const edit = useCallback(
    (next: Route, source: EditSource) => {
      if (latest.current.readOnly) return;
      const before = latest.current.route;
      save(next);
      const then = afterEdit(before, next, source);
      if (then.build) {
        recheck.cancel();
        setBuildRuns((n) => n + 1);
      } else if (then.recheckDepths) recheck.edited();
    },
    [save, recheck],
  );

  return {
    route,
    settings,
    plan,
    building,
    buildError,
    depth,
    edit,
    save,
    build: () => setBuildRuns((n) => n + 1),
    checkDepths: () => setDepthRuns((n) => n + 1),
    clear: () => {
      if (readOnly) return;
      recheck.cancel();
      clearCurrentRoute();
      setFresh(emptyRoute(latest.current.services.now()));
    },
  };
}
