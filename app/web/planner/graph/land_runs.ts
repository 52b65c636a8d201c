// Land the graph's sources were too coarse to see: edges of a path that cross it, and the
// neighbouring edges that cross it too, so the search can be repeated without them.

import type {GraphEdge} from '../charts/graph_tiles';
import {distance, type LatLon} from '../route/geo';
import {isCanalLane} from './canals';
import {graphEdgeKey, nodePosition} from './graph_search';

export type LandReading = 'land' | 'water' | 'unknown';
export type LandTest = (p: LatLon) => LandReading;

export interface LandRuns {
  offending: Set<string>;
  hits: LatLon[];
}

const PATH_SAMPLE_M = 8;
const NEIGHBOUR_SAMPLE_M = 15;
const CANAL_LAND_ALLOWANCE_M = 250;
const HIT_MARGIN_DEG = 0.02;
const SAMPLE_BUDGET = 200_000;

/** Edges whose run of land exceeds their allowance: none on open water, 250 m in a canal where a lock can sit ashore. */
export function landRunsOnPath(
  legs: readonly {from: LatLon; to: LatLon; lane: string | null; edge: GraphEdge}[],
  test: LandTest,
): LandRuns {
  const offending = new Set<string>();
  const hits: LatLon[] = [];
  let running = 0;
  for (const leg of legs) {
    const canal = isCanalLane(leg.lane);
    if (!canal) running = 0;
    const allowance = canal ? CANAL_LAND_ALLOWANCE_M : 0;
    const length = distance(leg.from, leg.to);
    const steps = Math.max(1, Math.ceil(length / PATH_SAMPLE_M));
    const stepM = length / steps;
    for (let k = 0; k <= steps; k++) {
      const p = {
        lat: leg.from.lat + ((leg.to.lat - leg.from.lat) * k) / steps,
        lon: leg.from.lon + ((leg.to.lon - leg.from.lon) * k) / steps,
      };
      if (test(p) === 'land') running += stepM;
      else running = 0;
      if (running > allowance) {
        offending.add(graphEdgeKey(leg.edge));
        hits.push(p);
        running = 0;
        break;
      }
    }
  }
  return {offending, hits};
}

/** Excludes the other edges near a hit that cross land too; answers how many it excluded. */
export function excludeCrossingEdges(
  edges: readonly GraphEdge[],
  hits: readonly LatLon[],
  test: LandTest,
  excluded: Set<string>,
): number {
  let budget = SAMPLE_BUDGET;
  let count = 0;
  for (const edge of edges) {
    if (budget <= 0) break;
    const key = graphEdgeKey(edge);
    if (excluded.has(key)) continue;
    const a = nodePosition(edge.a),
      b = nodePosition(edge.b);
    const minLat = Math.min(a.lat, b.lat) - HIT_MARGIN_DEG,
      maxLat = Math.max(a.lat, b.lat) + HIT_MARGIN_DEG;
    const minLon = Math.min(a.lon, b.lon) - HIT_MARGIN_DEG,
      maxLon = Math.max(a.lon, b.lon) + HIT_MARGIN_DEG;
    if (!hits.some((h) => h.lat >= minLat && h.lat <= maxLat && h.lon >= minLon && h.lon <= maxLon)) continue;
    const steps = Math.max(1, Math.ceil(edge.m / NEIGHBOUR_SAMPLE_M));
    for (let k = 0; k <= steps && budget > 0; k++, budget--) {
      if (test({lat: a.lat + ((b.lat - a.lat) * k) / steps, lon: a.lon + ((b.lon - a.lon) * k) / steps}) === 'land') {
        excluded.add(key);
        count++;
        break;
      }
    }
  }
  return count;
}
