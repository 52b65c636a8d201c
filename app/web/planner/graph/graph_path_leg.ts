// A path the graph search found, made a leg: the two shore approaches judged and drawn (round charted
// structures through the mask's water), each run of one lane and class kept as its ends and what
// simplification keeps inside (a channel its chart vertices, open water chords pulled straight
// through proven water), every stretch judged by its worst edge, and the leg's log.

import type {ChartEnv} from '../charts/chart_env';
import {type ChartLandTest, chartLandTest} from '../charts/chart_land';
import {type DepthTileSet, loadDepthTilesForBox} from '../charts/depth_tiles';
import type {RoutingGraph} from '../charts/graph_tiles';
import {type LandMask, landMaskAt} from '../charts/land_mask';
import {type CellClass, CLASS_SEVERITY, CLASS_VERDICT, classCode} from '../grid/cells';
import {tallySegments} from '../grid/grid_router';
import {type LegRouteResult, type LegSegment, noPathResult, routedWaypoint} from '../grid/leg_result';
import {type Box, boxOf, distance, douglasPeucker, type LatLon} from '../route/geo';
import type {Waypoint} from '../route/route_model';
import {isCanalLane} from './canals';
import type {GraphPath, GraphPathLeg} from './graph_search';
import type {LandTest} from './land_runs';
import {pullChords} from './pull_chords';
import {approachAroundStructures, judgeShoreApproach} from './shore_approach';

const APPROACH_CHART_M = 500;
const LANE_TOLERANCE_M = 15;

const nm = (m: number, digits = 1) => (m / 1852).toFixed(digits);

export interface LegAssemblyOptions {
  env: ChartEnv;
  makeId: () => string;
  gapJudgeBudgetMs?: number;
}

/** The chart's own land over a box, or none when there is no box or the chart cannot say. */
export const safeChartTest = (box: Box | null, env: ChartEnv): Promise<ChartLandTest | null> =>
  box ? chartLandTest(box, env).catch(() => null) : Promise.resolve(null);

type Judged = CellClass | null;

function edgeClass(leg: GraphPathLeg, required: number | null, complete: boolean): CellClass {
  if (leg.chartedDepthM !== null && !leg.survey && required !== null && complete) return 'passable';
  return leg.survey ? 'survey' : 'unknown';
}

function median(values: number[]): number {
  const sorted = values.slice().sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
}

export async function assembleGraphLeg(
  start: Waypoint,
  goal: Waypoint,
  path: GraphPath,
  graph: RoutingGraph,
  mask: LandMask | null,
  test: LandTest | null,
  endCharts: (ChartLandTest | null)[],
  box: Box,
  required: number | null,
  direct: number,
  options: LegAssemblyOptions,
  log: string[],
): Promise<LegRouteResult> {
  const env = options.env;
  const legs = path.legs;
  const nodes: LatLon[] = [legs[0]!.from, ...legs.map((l) => l.to)];
  const firstNode = nodes[0]!,
    lastNode = nodes[nodes.length - 1]!;
  const startGap = path.endpointGapM.start,
    goalGap = path.endpointGapM.goal;
  const judge = (waypoint: LatLon, node: LatLon) =>
    judgeShoreApproach(waypoint, node, required, {env, budgetMs: options.gapJudgeBudgetMs ?? 12000}, log);
  const [startJudged, goalJudged, depthTiles, startApproachChart, goalApproachChart] = await Promise.all([
    startGap > 0 ? judge(start, firstNode) : Promise.resolve(null),
    goalGap > 0 ? judge(lastNode, goal) : Promise.resolve(null),
    loadDepthTilesForBox(boxOf([...nodes, start, goal], 500)!, env).catch(() => null) as Promise<DepthTileSet | null>,
    startGap > 0 ? safeChartTest(boxOf([start, firstNode], APPROACH_CHART_M), env) : Promise.resolve(null),
    goalGap > 0 ? safeChartTest(boxOf([lastNode, goal], APPROACH_CHART_M), env) : Promise.resolve(null),
  ]);
  const complete = graph.complete;
  const charts = [...endCharts, startApproachChart, goalApproachChart].filter((c): c is ChartLandTest => c !== null);
  const chartSaysLand = (p: LatLon) => charts.some((c) => c(p.lat, p.lon));
  const waypoints: Waypoint[] = [start];
  const segments: LegSegment[] = [];
  const push = (to: LatLon, segment: Omit<LegSegment, 'from' | 'to' | 'distanceM'>, waypoint?: Waypoint) => {
    const from = waypoints[waypoints.length - 1]!;
    const w = waypoint ?? routedWaypoint(to, options.makeId);
    segments.push({
      from: {lat: from.lat, lon: from.lon},
      to: {lat: w.lat, lon: w.lon},
      distanceM: distance(from, w),
      ...segment,
    });
    waypoints.push(w);
  };

  const approach = (
    end: 'start' | 'goal',
    from: LatLon,
    to: LatLon,
    judged: Judged,
    chart: ChartLandTest | null,
    last?: Waypoint,
  ) => {
    const cellClass: CellClass = judged ?? 'unknown';
    const verdict = CLASS_VERDICT[cellClass];
    const inner =
      test && mask
        ? approachAroundStructures(
            from,
            to,
            (p) => landMaskAt(mask, p.lat, p.lon),
            chart ? (p) => chart(p.lat, p.lon) : null,
          )
        : null;
    const segment = {verdict, cellClass, shallowestChartedDepthM: null, cellCount: 0, cellsWithNoChartedDepth: 0};
    for (const p of inner ?? []) push(p, segment);
    push(to, segment, last);
    if (inner) log.push(`the ${end} shore approach follows the mask’s water around charted structures`);
  };
  if (startGap > 0) approach('start', start, firstNode, startJudged, startApproachChart);

  // Runs of one lane and class; each kept as its ends plus what simplification keeps inside.
  const classes = legs.map((l) => edgeClass(l, required, complete));
  const keptNodes = new Set<number>([0, nodes.length - 1]);
  const isWater = (p: LatLon) => test !== null && test(p) === 'water' && !chartSaysLand(p);
  let runStart = 0;
  for (let i = 1; i <= legs.length; i++) {
    if (i < legs.length && legs[i]!.lane === legs[runStart]!.lane && classes[i] === classes[runStart]) continue;
    const first = runStart,
      last = i; // node indices of the run's ends
    keptNodes.add(first);
    keptNodes.add(last);
    const runNodes = nodes.slice(first, last + 1);
    let inside: number[];
    if (legs[runStart]!.lane !== null || !test) {
      inside = douglasPeucker(runNodes, LANE_TOLERANCE_M);
    } else {
      const t = Math.min(600, Math.max(15, median(legs.slice(first, last).map((l) => l.distanceM)) / 2));
      inside = pullChords(runNodes, path.usableNodes, Math.min(1200, Math.max(200, 1.5 * t)), {
        maxDevM: 1.2 * t,
        isWater,
        waterSampleM: 8,
        chartDepthAt: depthTiles && required !== null ? (lat, lon) => depthTiles.depthAt(lat, lon) : null,
        requiredDepthM: required,
      });
    }
    for (const k of inside) keptNodes.add(first + k);
    runStart = i;
  }
  const kept = [...keptNodes].sort((a, b) => a - b);
  for (let k = 1; k < kept.length; k++) {
    const a = kept[k - 1]!,
      b = kept[k]!;
    let worst: CellClass = classes[a]!;
    let shallowest: number | null = null;
    let noDepth = 0;
    for (let e = a; e < b; e++) {
      if (CLASS_SEVERITY[classCode(classes[e]!)]! > CLASS_SEVERITY[classCode(worst)]!) worst = classes[e]!;
      const leg = legs[e]!;
      if (leg.chartedDepthM === null) noDepth++;
      else if (!leg.survey)
        shallowest = shallowest === null ? leg.chartedDepthM : Math.min(shallowest, leg.chartedDepthM);
    }
    const isLast = b === nodes.length - 1;
    push(
      nodes[b]!,
      {
        verdict: CLASS_VERDICT[worst],
        cellClass: worst,
        shallowestChartedDepthM: shallowest,
        cellCount: b - a,
        cellsWithNoChartedDepth: noDepth,
      },
      isLast && goalGap <= 0 ? goal : undefined,
    );
  }
  let simplified = `path simplified: ${legs.length} graph edge(s) → ${kept.length - 1} segment(s), ${nm(
    kept.slice(1).reduce((sum, b, k) => sum + distance(nodes[kept[k]!]!, nodes[b]!), 0),
  )} nm sailed against ${nm(path.distanceM)} nm walked by the search`;
  simplified += !test
    ? ' (the land mask was unavailable, so no chords were pulled — the mesh’s own vertices stand)'
    : !depthTiles
      ? ' (channels keep the chart’s own vertices; every open-water chord was proven against the land mask, 8 m sampling)'
      : ' (channels keep the chart’s own vertices; every open-water chord was proven against the land mask AND the charted depth, 8 m sampling)';
  log.push(simplified);
  if (goalGap > 0) approach('goal', lastNode, goal, goalJudged, goalApproachChart, goal);
  if (waypoints[waypoints.length - 1] !== goal) {
    // A goal on its node: the last node's waypoint is the goal itself.
    waypoints[waypoints.length - 1] = goal;
  }

  const result = noPathResult(start, goal, required, log, complete ? 'complete' : 'incomplete', {
    bbox: box,
    cellM: null,
  });
  result.outcome = 'routed';
  result.routedBy = 'graph';
  result.waypoints = waypoints;
  result.segments = segments;
  result.endpointGapM = {start: startGap, goal: goalGap};
  result.directDistanceM = direct;
  result.canalDistanceM = path.canalDistanceM;
  result.canalLanes = path.lanesUsed.filter((lane) => isCanalLane(lane));
  result.failures = graph.failures.map((error) => ({
    layerId: -3,
    kind: 'graphtiles',
    reason: 'request' as const,
    error,
  }));
  tallySegments(result);

  const clearM = result.distanceByVerdict.clear;
  let routed = `ROUTED BY THE GRAPH: ${nm(path.distanceM)} nm over ${legs.length} edge(s), ${nm(clearM)} nm charted deeper than the boat needs, ${nm(
    result.distanceM - clearM,
  )} nm not charted or not examined`;
  if (path.surveyDistanceM > 0)
    routed += ` (of which ${nm(path.surveyDistanceM)} nm on survey bathymetry, not a chart)`;
  if (path.lanesUsed.length > 0) routed += `; channels: ${path.lanesUsed.slice(0, 4).join(', ')}`;
  log.push(routed);
  if (!complete) {
    log.push(
      'part of the routing graph behind this route went unread, so no stretch of it is reported as charted deeper than the boat needs, whatever the edges that did arrive say',
    );
  }
  const ends: string[] = [];
  const endWords = (word: string, judged: Judged) =>
    judged === null
      ? `${word} stretch could NOT be examined`
      : judged === 'land'
        ? `${word} stretch crosses charted land`
        : `${word} stretch crosses ${judged} water`;
  if (startGap > 0) ends.push(endWords('first', startJudged));
  if (goalGap > 0) ends.push(endWords('last', goalJudged));
  if (ends.length > 0) log.push(`shore approaches: ${ends.join('; ')}`);
  return result;
}
