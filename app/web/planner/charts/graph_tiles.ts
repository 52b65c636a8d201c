// The prepared routing graph: its edges over a box, each once, with their length, charted depth,
// survey and lane; incomplete (and so never a proof of land) when a tile went unfetched.

import {isRecord} from '../../base/json';
import type {Box} from '../route/geo';
import {type ChartEnv, pageChartEnv} from './chart_env';
import {fetchMeta, finite, loadTiles, type TileMeta, tileName} from './prepared_tiles';

export interface GraphEdge {
  a: string;
  b: string;
  m: number;
  d: number | null;
  survey: boolean;
  lane: string | null;
}

export interface RoutingGraph {
  meta: TileMeta;
  edges: GraphEdge[];
  complete: boolean;
  failures: string[];
  log: string[];
}

export const edgeKey = (a: string, b: string): string => (a < b ? `${a}|${b}` : `${b}|${a}`);

const GRAPH_TIMEOUT_MS = 45000;

/** The graph's edges over a box; null when there is no graph for it. */
export async function loadRoutingGraph(box: Box, env: ChartEnv = pageChartEnv()): Promise<RoutingGraph | null> {
  const meta = await fetchMeta(env, 'graph', GRAPH_TIMEOUT_MS);
  if (meta.kind !== 'ok' || meta.meta.zoom === null) return null;
  const seen = new Set<string>();
  const loaded = await loadTiles(env, 'graph', box, meta.meta, GRAPH_TIMEOUT_MS, (value) => {
    const edges: GraphEdge[] = [];
    for (const e of isRecord(value) && Array.isArray(value.edges) ? value.edges : []) {
      if (!isRecord(e) || typeof e.a !== 'string' || typeof e.b !== 'string' || !finite(e.m)) continue;
      const key = edgeKey(e.a, e.b);
      if (seen.has(key)) continue;
      seen.add(key);
      edges.push({
        a: e.a,
        b: e.b,
        m: e.m,
        d: finite(e.d) ? e.d : null,
        survey: e.s === 1,
        lane: typeof e.lane === 'string' && e.lane !== '' ? e.lane : null,
      });
    }
    return edges;
  });
  if (loaded.regions.length === 0) return null;
  const edges = loaded.tiles.flatMap((t) => t.data);
  const failures = loaded.failures.map((f) => `graph tile ${tileName(f.tile)}: ${f.message}`);
  const log = [
    `routing graph: ${loaded.tiles.length} tile(s), ${edges.length} edge(s) over ${loaded.regions.length} region(s)`,
  ];
  if (failures.length > 0) {
    log.push(
      `INCOMPLETE: ${failures.length} graph tile(s) went unfetched. Water missing from this graph is UNKNOWN, not absent — it must not be routed around as though it were land.`,
    );
  }
  return {meta: meta.meta, edges, complete: failures.length === 0, failures, log};
}
