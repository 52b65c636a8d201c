// Routing one leg between two placed waypoints: the prepared graph first (as the routing model
// says), the chart grid otherwise, inside a box drawn round the leg.

import {type ChartEnv, pageChartEnv} from '../charts/chart_env';
import {errorText} from '../charts/common';
import {requiredDepth} from '../depth_check/depth_check';
import {routeOnGraph} from '../graph/route_on_graph';
import {routeOnGrid} from '../grid/grid_router';
import {type LegRouteResult, notBuiltResult} from '../grid/leg_result';
import {buildGrid} from '../grid/routing_grid';
import {buildWaterModel} from '../grid/water_model';
import {boxOf, distance, isFinitePosition} from '../route/geo';
import {newRouteId} from '../route/ids';
import type {RoutingModel} from '../route/planner_settings';
import type {Waypoint} from '../route/route_model';

export interface LegOptions {
  draftM: number | null;
  keelClearanceM?: number | null;
  allowUnsurveyed?: boolean;
  routingModel?: RoutingModel;
  maxDirectDistanceM?: number;
  marginFraction?: number;
  minMarginM?: number;
  maxSnapM?: number;
  cellM?: number;
  maxCells?: number;
  corridorHalfWidthM?: number;
  gapJudgeBudgetMs?: number;
  makeId?: () => string;
  env?: ChartEnv;
}

export async function routeLeg(start: Waypoint, goal: Waypoint, options: LegOptions): Promise<LegRouteResult> {
  const env = options.env ?? pageChartEnv();
  const makeId = options.makeId ?? newRouteId;
  const log: string[] = [];
  const required = requiredDepth(options.draftM, options.keelClearanceM);
  if (!isFinitePosition(start) || !isFinitePosition(goal)) {
    log.push('one or both waypoints are not a usable position; no water model was built');
    return notBuiltResult(start, goal, required, log);
  }
  const direct = distance(start, goal);
  const maxDirect = options.maxDirectDistanceM ?? 185200;
  if (direct > maxDirect) {
    log.push(
      `CAPPED: the direct distance is ${(direct / 1000).toFixed(1)} km, past the ${(maxDirect / 1000).toFixed(1)} km auto-routing limit. No chart was fetched and no path was computed — this is the straight line, and nothing along it has been examined.`,
    );
    return notBuiltResult(start, goal, required, log);
  }
  const margin = Math.max(options.minMarginM ?? 500, direct * (options.marginFraction ?? 0.25));
  const box = boxOf([start, goal], margin);
  if (!box || !Object.values(box).every(Number.isFinite)) {
    log.push('could not build a bounding box for these waypoints; no water model was built');
    return notBuiltResult(start, goal, required, log);
  }
  log.push(
    `box: ${box.minLat.toFixed(4)},${box.minLon.toFixed(4)} → ${box.maxLat.toFixed(4)},${box.maxLon.toFixed(4)} (${(
      margin / 1000
    ).toFixed(1)} km margin around a ${(direct / 1000).toFixed(1)} km leg)`,
  );

  const model = options.routingModel ?? 'auto';
  if (model === 'graph' || model === 'auto') {
    try {
      const routed = await routeOnGraph(
        start,
        goal,
        box,
        required,
        {
          env,
          allowUnsurveyed: options.allowUnsurveyed,
          maxSnapM: options.maxSnapM,
          firstMarginM: margin,
          directDistanceM: direct,
          gapJudgeBudgetMs: options.gapJudgeBudgetMs,
          makeId,
        },
        log,
      );
      if (routed) return routed;
    } catch (error) {
      log.push(`the routing graph could not be read (${errorText(error)}); routing from the chart instead`);
    }
  }

  const water = await buildWaterModel(box, env);
  log.push(...water.log);
  const cellM = options.cellM ?? 60;
  const grid = buildGrid(water, {
    cellM,
    maxCells: options.maxCells ?? 1_000_000,
    requiredDepthM: required,
    corridorHalfWidthM: options.corridorHalfWidthM ?? 50,
  });
  log.push(...grid.log);
  return routeOnGrid(start, goal, grid, {
    allowUnsurveyed: options.allowUnsurveyed,
    maxSnapM: options.maxSnapM,
    directDistanceM: direct,
    log,
    makeId,
    fineGridAt: (fineBox) => {
      try {
        return buildGrid(water, {
          bbox: fineBox,
          cellM: 60,
          maxCells: options.maxCells ?? 1_000_000,
          requiredDepthM: required,
          corridorHalfWidthM: options.corridorHalfWidthM ?? 50,
        });
      } catch {
        return null;
      }
    },
  });
}
