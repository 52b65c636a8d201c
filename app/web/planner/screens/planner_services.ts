// What the Trips view works with outside itself: the place search, the route builder (routed in
// the worker, started on the first build), the depth check and the clock. Tests hand in their own.

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {makeRouteBuilder, type RoutePlan} from '../build/plan_route';
import {makePlaceSearch, type PlaceSearch} from '../charts/place_search';
import {makeDepthCheckRunner} from '../depth_check/run_depth_check';
import type {Waypoint} from '../route/route_model';
import type {WorkerLegOptions} from '../worker/protocol';
import type {RoutingClient} from '../worker/routing_client';
import type {EditorServices} from './use_route_editor';

export interface PlannerServices extends EditorServices {
  search: PlaceSearch;
  /** How the float plan calls reach the cloud; the session's own when not given. */
  cloud?: CloudCallOptions;
}

let services: PlannerServices | null = null;

/** One set per page, so that a worker, a search cache and a depth cache serve every visit. */
export function plannerServices(): PlannerServices {
  if (services) return services;
  let client: Promise<RoutingClient> | null = null;
  const routing = () => {
    client ??= import('../worker/start_routing_worker').then(({startRoutingWorker}) => startRoutingWorker());
    return client;
  };
  const builder = makeRouteBuilder(
    undefined,
    async (placed: readonly Waypoint[], options): Promise<RoutePlan | null> => {
      const {env: _env, makeId: _makeId, ...crossing} = options;
      return (await routing()).planRoute(placed, crossing as WorkerLegOptions);
    },
  );
  const depths = makeDepthCheckRunner();
  services = {
    search: makePlaceSearch(),
    build: (route, settings) => builder.build(route, settings),
    checkDepths: (route, settings, onUpdate) => depths.run(route, settings, onUpdate),
    now: () => Date.now(),
  };
  return services;
}
