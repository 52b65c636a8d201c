// One leg on the prepared routing graph: the graph and land mask of the leg's box, the chart's own
// land near each end, searches repeated without edges that cross land, and a wider box for a
// detour; the path found is made a leg in graph_path_leg.ts.

import {type ChartEnv, pageChartEnv} from '../charts/chart_env';
import type {ChartLandTest} from '../charts/chart_land';
import {loadRoutingGraph, type RoutingGraph} from '../charts/graph_tiles';
import {type LandMask, landMaskAt, loadLandMask} from '../charts/land_mask';
import type {LegRouteResult} from '../grid/leg_result';
import {type Box, boxOf, distance, type LatLon} from '../route/geo';
import {newRouteId} from '../route/ids';
import type {Waypoint} from '../route/route_model';
import {assembleGraphLeg, safeChartTest} from './graph_path_leg';
import {type GraphPath, searchGraph} from './graph_search';
import {excludeCrossingEdges, type LandTest, landRunsOnPath} from './land_runs';

export interface GraphLegOptions {
  env?: ChartEnv;
  allowUnsurveyed?: boolean;
  maxSnapM?: number;
  maxExpansions?: number;
  /** The margin of the leg's first box, from which a wider one is made for a detour. */
  firstMarginM?: number;
  directDistanceM?: number;
  gapJudgeBudgetMs?: number;
  makeId?: () => string;
}

const END_CHART_M = 2000;
const EXCLUSION_ROUNDS = 4;

async function loadGraphAndMask(
  box: Box,
  env: ChartEnv,
  log: string[],
): Promise<{graph: RoutingGraph | null; mask: LandMask | null}> {
  const [graph, mask] = await Promise.all([loadRoutingGraph(box, env), loadLandMask(box, env).catch(() => null)]);
  if (graph) log.push(...graph.log);
  if (mask) log.push(...mask.log);
  return {graph, mask: mask?.mask ?? null};
}

export async function routeOnGraph(
  start: Waypoint,
  goal: Waypoint,
  box: Box,
  requiredDepthM: number | null,
  options: GraphLegOptions = {},
  log: string[] = [],
): Promise<LegRouteResult | null> {
  const env = options.env ?? pageChartEnv();
  const makeId = options.makeId ?? newRouteId;
  const direct = options.directDistanceM ?? distance(start, goal);

  let loaded = await loadGraphAndMask(box, env, log);
  if (!loaded.graph) {
    log.push('the routing graph has no coverage here; routing from the chart instead');
    return null;
  }
  const [startChart, goalChart] = await Promise.all([
    safeChartTest(boxOf([start], END_CHART_M), env),
    safeChartTest(boxOf([goal], END_CHART_M), env),
  ]);

  const attempt = (graph: RoutingGraph, mask: LandMask | null): {path: GraphPath | null; test: LandTest | null} => {
    const test = makeLandTest(mask, startChart, goalChart);
    const snapOpenAt = test
      ? {
          start: (p: LatLon) => test(p) !== 'land' && !(startChart?.(p.lat, p.lon) ?? false),
          goal: (p: LatLon) => test(p) !== 'land' && !(goalChart?.(p.lat, p.lon) ?? false),
        }
      : undefined;
    const excluded = new Set<string>();
    const search = () =>
      searchGraph(graph, start, goal, {
        requiredDepthM,
        allowUnsurveyed: options.allowUnsurveyed,
        maxSnapM: options.maxSnapM,
        maxExpansions: options.maxExpansions,
        excludeEdges: excluded,
        snapOpenAt,
        log,
      });
    let path = search();
    if (!path || !test) return {path, test};
    for (let round = 0; path; round++) {
      const runs = landRunsOnPath(path.legs, test);
      if (runs.offending.size === 0) break;
      if (round === EXCLUSION_ROUNDS) {
        log.push('the graph path still crosses the land mask after four exclusion rounds; treating as no path');
        path = null;
        break;
      }
      for (const key of runs.offending) excluded.add(key);
      const more = excludeCrossingEdges(graph.edges, runs.hits, test, excluded);
      log.push(
        `${runs.offending.size} edge(s) of the graph path cross the land mask (a sand spit or breakwall below the build sources’ resolution); excluded along with ${more} neighbouring edge(s) that cross it too, searching again`,
      );
      path = search();
    }
    return {path, test};
  };

  let usedBox = box;
  let {path, test} = attempt(loaded.graph, loaded.mask);
  if (!path) {
    const margin = Math.max(2 * (options.firstMarginM ?? 500), 0.6 * direct);
    log.push(
      `no path in the first box; widening the corridor to a ${(margin / 1000).toFixed(1)} km margin and asking the graph again — a detour around a peninsula can leave a box drawn around the straight line`,
    );
    const wider = boxOf([start, goal], margin)!;
    loaded = await loadGraphAndMask(wider, env, log);
    if (!loaded.graph) {
      log.push('the routing graph has no coverage here; routing from the chart instead');
      return null;
    }
    usedBox = wider;
    ({path, test} = attempt(loaded.graph, loaded.mask));
  }
  if (!path) {
    log.push(
      'the routing graph found no path this boat can use; routing from the chart instead, which searches water the graph does not represent',
    );
    return null;
  }
  return assembleGraphLeg(
    start,
    goal,
    path,
    loaded.graph,
    loaded.mask,
    test,
    [startChart, goalChart],
    usedBox,
    requiredDepthM,
    direct,
    {...options, env, makeId},
    log,
  );
}

function makeLandTest(
  mask: LandMask | null,
  startChart: ChartLandTest | null,
  goalChart: ChartLandTest | null,
): LandTest | null {
  if (!mask && !startChart && !goalChart) return null;
  return (p) => {
    if (startChart?.(p.lat, p.lon) || goalChart?.(p.lat, p.lon)) return 'land';
    return mask ? landMaskAt(mask, p.lat, p.lon) : 'unknown';
  };
}
