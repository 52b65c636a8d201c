// The cheapest usable path on the prepared routing graph between two waypoints: usable edges by
// depth, the connected piece of water that reaches both, snapping through open water, and A* on a
// heap that pops exactly as an open list sorted before each pop would.

import type {GraphEdge, RoutingGraph} from '../charts/graph_tiles';
import {SequencedHeap} from '../grid/heap';
import {distance, type LatLon} from '../route/geo';
import {canalFigures, controllingDepthM, isCanalLane} from './canals';

export interface GraphPathLeg {
  from: LatLon;
  to: LatLon;
  fromKey: string;
  toKey: string;
  distanceM: number;
  chartedDepthM: number | null;
  survey: boolean;
  lane: string | null;
  edge: GraphEdge;
}

export interface GraphPath {
  legs: GraphPathLeg[];
  distanceM: number;
  endpointGapM: {start: number; goal: number};
  shallowestChartedDepthM: number | null;
  unchartedDistanceM: number;
  surveyDistanceM: number;
  canalDistanceM: number;
  lanesUsed: string[];
  usableNodes: LatLon[];
  complete: boolean;
  log: string[];
}

export interface SearchGraphOptions {
  requiredDepthM: number | null;
  allowUnsurveyed?: boolean;
  unsurveyedCost?: number;
  surveyCost?: number;
  maxSnapM?: number;
  maxExpansions?: number;
  excludeEdges?: ReadonlySet<string>;
  /** An open-water test per end, for snapping past a breakwall. */
  snapOpenAt?: {start: (p: LatLon) => boolean; goal: (p: LatLon) => boolean};
  log?: string[];
}

export function nodePosition(key: string): LatLon {
  const comma = key.indexOf(',');
  return {lon: Number(key.slice(0, comma)) / 100000, lat: Number(key.slice(comma + 1)) / 100000};
}

export const graphEdgeKey = (e: {a: string; b: string}): string => (e.a < e.b ? `${e.a}|${e.b}` : `${e.b}|${e.a}`);

function usableEdge(e: GraphEdge, required: number, allowUnsurveyed: boolean): boolean {
  if (isCanalLane(e.lane)) {
    const figures = canalFigures(e.lane, nodePosition(e.a).lon);
    return figures !== null && controllingDepthM(figures) > required;
  }
  if (e.d === null) return allowUnsurveyed;
  return e.d > required;
}

const nm = (m: number, digits: number) => (m / 1852).toFixed(digits);
const SAMPLE_OPEN_M = 5;

function lineStaysOpen(a: LatLon, b: LatLon, open: (p: LatLon) => boolean): boolean {
  const steps = Math.max(1, Math.ceil(distance(a, b) / SAMPLE_OPEN_M));
  for (let k = 0; k <= steps; k++) {
    if (!open({lat: a.lat + ((b.lat - a.lat) * k) / steps, lon: a.lon + ((b.lon - a.lon) * k) / steps})) return false;
  }
  return true;
}

interface GraphIndex {
  keys: string[];
  lat: Float64Array;
  lon: Float64Array;
  edgeA: Int32Array;
  edgeB: Int32Array;
}

// A graph is searched again after each exclusion round; its nodes are indexed once.
const indexes = new WeakMap<RoutingGraph, GraphIndex>();

function indexOf(graph: RoutingGraph): GraphIndex {
  const cached = indexes.get(graph);
  if (cached && cached.edgeA.length === graph.edges.length) return cached;
  const index = new Map<string, number>();
  const keys: string[] = [];
  const nodeOf = (key: string) => {
    let i = index.get(key);
    if (i === undefined) {
      i = keys.length;
      index.set(key, i);
      keys.push(key);
    }
    return i;
  };
  const edgeA = new Int32Array(graph.edges.length),
    edgeB = new Int32Array(graph.edges.length);
  graph.edges.forEach((edge, k) => {
    edgeA[k] = nodeOf(edge.a);
    edgeB[k] = nodeOf(edge.b);
  });
  const lat = new Float64Array(keys.length),
    lon = new Float64Array(keys.length);
  keys.forEach((key, i) => {
    const p = nodePosition(key);
    lat[i] = p.lat;
    lon[i] = p.lon;
  });
  const built = {keys, lat, lon, edgeA, edgeB};
  indexes.set(graph, built);
  return built;
}

export function searchGraph(
  graph: RoutingGraph,
  start: LatLon,
  goal: LatLon,
  options: SearchGraphOptions,
): GraphPath | null {
  const log = options.log ?? [];
  const required = options.requiredDepthM;
  if (required === null || !Number.isFinite(required)) {
    log.push('no usable draft, so no edge can be compared against it; no graph path was computed');
    return null;
  }
  const allow = options.allowUnsurveyed ?? false;
  const unsurveyedCost = options.unsurveyedCost ?? 1.2;
  const surveyCost = options.surveyCost ?? 1.5;
  const maxSnapM = options.maxSnapM ?? 5000;
  const maxExpansions = options.maxExpansions ?? 2_000_000;
  const excluded = options.excludeEdges ?? new Set<string>();

  // Usable edges as an adjacency in flat arrays, over the graph's node index.
  const {keys, lat, lon, edgeA, edgeB} = indexOf(graph);
  const usable: {a: number; b: number; edge: GraphEdge; cost: number}[] = [];
  const checkExcluded = excluded.size > 0;
  graph.edges.forEach((edge, k) => {
    if ((checkExcluded && excluded.has(graphEdgeKey(edge))) || !usableEdge(edge, required, allow)) return;
    const factor = edge.d === null ? unsurveyedCost : edge.survey ? surveyCost : 1;
    usable.push({a: edgeA[k]!, b: edgeB[k]!, edge, cost: edge.m * factor});
  });
  if (usable.length === 0) {
    log.push(
      `no edge in this graph is deep enough for this boat (${graph.edges.length} edge(s) considered, needing more than ${required.toFixed(
        2,
      )} m); no path was computed`,
    );
    return null;
  }
  const n = keys.length;
  const degree = new Int32Array(n + 1);
  for (const e of usable) {
    degree[e.a + 1]!++;
    degree[e.b + 1]!++;
  }
  for (let i = 0; i < n; i++) degree[i + 1]! += degree[i]!;
  const adjNode = new Int32Array(degree[n]!),
    adjEdge = new Int32Array(degree[n]!);
  const fill = degree.slice(0, n);
  usable.forEach((e, k) => {
    adjNode[fill[e.a]!] = e.b;
    adjEdge[fill[e.a]!++] = k;
    adjNode[fill[e.b]!] = e.a;
    adjEdge[fill[e.b]!++] = k;
  });

  // Connected pieces, and the piece that comes nearest to both waypoints.
  const piece = new Int32Array(n).fill(-1);
  const stack = new Int32Array(n);
  let pieces = 0;
  for (let seed = 0; seed < n; seed++) {
    if (piece[seed]! >= 0) continue;
    let top = 0;
    stack[top++] = seed;
    piece[seed] = pieces;
    while (top > 0) {
      const v = stack[--top]!;
      for (let k = degree[v]!; k < degree[v + 1]!; k++) {
        const w = adjNode[k]!;
        if (piece[w]! < 0) {
          piece[w] = pieces;
          stack[top++] = w;
        }
      }
    }
    pieces++;
  }
  const dStart = new Float64Array(n),
    dGoal = new Float64Array(n);
  const nearStart = new Int32Array(pieces).fill(-1),
    nearGoal = new Int32Array(pieces).fill(-1);
  let bestStartM = Infinity,
    bestGoalM = Infinity;
  for (let i = 0; i < n; i++) {
    const p = {lat: lat[i]!, lon: lon[i]!};
    dStart[i] = distance(start, p);
    dGoal[i] = distance(goal, p);
    bestStartM = Math.min(bestStartM, dStart[i]!);
    bestGoalM = Math.min(bestGoalM, dGoal[i]!);
    const k = piece[i]!;
    if (nearStart[k]! < 0 || dStart[i]! < dStart[nearStart[k]!]!) nearStart[k] = i;
    if (nearGoal[k]! < 0 || dGoal[i]! < dGoal[nearGoal[k]!]!) nearGoal[k] = i;
  }
  let chosen = -1;
  for (let k = 0; k < pieces; k++) {
    const s = dStart[nearStart[k]!]!,
      g = dGoal[nearGoal[k]!]!;
    if (s > maxSnapM || g > maxSnapM) continue;
    if (chosen < 0) {
      chosen = k;
      continue;
    }
    const cs = dStart[nearStart[chosen]!]!,
      cg = dGoal[nearGoal[chosen]!]!;
    const worse = Math.max(s, g),
      chosenWorse = Math.max(cs, cg);
    if (worse < chosenWorse || (worse === chosenWorse && s + g < cs + cg)) chosen = k;
  }
  if (chosen < 0) {
    log.push(
      `NO-NODE: no single connected piece of water this boat can use comes within ${maxSnapM} m of both waypoints (nearest usable node to the start is ${Math.round(
        bestStartM,
      )} m, to the goal ${Math.round(bestGoalM)} m, and they are not the same water). No path was computed.`,
    );
    return null;
  }
  let from = nearStart[chosen]!,
    to = nearGoal[chosen]!;

  // Snapping through open water: the nearest node may sit behind a breakwall.
  const resnap = (
    end: 'start' | 'goal',
    p: LatLon,
    node: number,
    d: Float64Array,
    open: (q: LatLon) => boolean,
  ): number => {
    const at = {lat: lat[node]!, lon: lon[node]!};
    if (lineStaysOpen(p, at, open)) return node;
    const reach = Math.min(maxSnapM, d[node]! * 4 + 200);
    const near: number[] = [];
    for (let i = 0; i < n; i++) if (piece[i] === chosen && d[i]! <= reach) near.push(i);
    near.sort((x, y) => d[x]! - d[y]!);
    for (const candidate of near.slice(0, 60)) {
      if (!lineStaysOpen(p, {lat: lat[candidate]!, lon: lon[candidate]!}, open)) continue;
      log.push(
        `${end} snap moved: the straight line to the nearest usable node (${Math.round(d[node]!)} m) crosses land (a breakwall or spit the chart or the mask records); snapped instead to the nearest node reachable through open water (${Math.round(
          d[candidate]!,
        )} m)`,
      );
      return candidate;
    }
    return node;
  };
  if (options.snapOpenAt) {
    from = resnap('start', start, from, dStart, options.snapOpenAt.start);
    to = resnap('goal', goal, to, dGoal, options.snapOpenAt.goal);
  }

  if (from === to) {
    log.push('both waypoints are nearest the same graph node, so the graph has no path between them');
    return null;
  }

  // A*.
  const gScore = new Float64Array(n).fill(Infinity);
  const cameBy = new Int32Array(n).fill(-1);
  const closed = new Uint8Array(n);
  const heap = new SequencedHeap(1024);
  const goalPos = {lat: lat[to]!, lon: lon[to]!};
  const h = (i: number) => distance({lat: lat[i]!, lon: lon[i]!}, goalPos);
  gScore[from] = 0;
  heap.push(from, h(from));
  let expansions = 0;
  let reached = false;
  while (heap.size > 0) {
    const v = heap.pop();
    if (closed[v]) continue;
    closed[v] = 1;
    if (v === to) {
      reached = true;
      break;
    }
    if (++expansions > maxExpansions) {
      log.push(`CAPPED: the graph search hit its ${maxExpansions}-expansion limit; no path was computed`);
      return null;
    }
    for (let k = degree[v]!; k < degree[v + 1]!; k++) {
      const w = adjNode[k]!;
      if (closed[w]) continue;
      const e = adjEdge[k]!;
      const tentative = gScore[v]! + usable[e]!.cost;
      if (tentative < gScore[w]!) {
        gScore[w] = tentative;
        cameBy[w] = e;
        heap.push(w, tentative + h(w));
      }
    }
  }
  if (!reached) {
    log.push(
      `the graph holds no connected path this boat can use between these waypoints (start snapped ${Math.round(
        dStart[from]!,
      )} m away, goal ${Math.round(dGoal[to]!)} m; ${expansions} node(s) explored out of ${n} usable)`,
    );
    return null;
  }

  const legs: GraphPathLeg[] = [];
  for (let v = to; v !== from; ) {
    const e = usable[cameBy[v]!]!;
    const u = e.a === v ? e.b : e.a;
    legs.push({
      from: {lat: lat[u]!, lon: lon[u]!},
      to: {lat: lat[v]!, lon: lon[v]!},
      fromKey: keys[u]!,
      toKey: keys[v]!,
      distanceM: e.edge.m,
      chartedDepthM: e.edge.d,
      survey: e.edge.survey,
      lane: e.edge.lane,
      edge: e.edge,
    });
    v = u;
  }
  legs.reverse();
  let total = 0,
    uncharted = 0,
    survey = 0,
    canal = 0;
  let shallowest: number | null = null;
  const lanes: string[] = [];
  for (const leg of legs) {
    total += leg.distanceM;
    const canalLeg = isCanalLane(leg.lane);
    if (canalLeg) canal += leg.distanceM;
    if (leg.survey) survey += leg.distanceM;
    if (leg.chartedDepthM === null && !canalLeg) uncharted += leg.distanceM;
    if (leg.chartedDepthM !== null && !canalLeg && !leg.survey) {
      shallowest = shallowest === null ? leg.chartedDepthM : Math.min(shallowest, leg.chartedDepthM);
    }
    if (leg.lane !== null && !lanes.includes(leg.lane)) lanes.push(leg.lane);
  }
  let line = `graph route: ${nm(total, 1)} nm over ${legs.length} edge(s), ${expansions} expansion(s); shallowest charted depth ${
    shallowest === null ? 'none' : `${shallowest.toFixed(1)} m`
  }, ${nm(uncharted, 2)} nm with no depth at all`;
  if (survey > 0) line += `, ${nm(survey, 2)} nm on survey bathymetry rather than a chart`;
  log.push(line);
  if (!graph.complete) {
    log.push(
      'INCOMPLETE: part of the graph behind this route went unfetched, so this path may be avoiding water that is fine and simply did not load',
    );
  }
  const usableNodes: LatLon[] = [];
  for (let i = 0; i < n; i++) usableNodes.push({lat: lat[i]!, lon: lon[i]!});
  return {
    legs,
    distanceM: total,
    endpointGapM: {start: dStart[from]!, goal: dGoal[to]!},
    shallowestChartedDepthM: shallowest,
    unchartedDistanceM: uncharted,
    surveyDistanceM: survey,
    canalDistanceM: canal,
    lanesUsed: lanes,
    usableNodes,
    complete: graph.complete,
    log,
  };
}
