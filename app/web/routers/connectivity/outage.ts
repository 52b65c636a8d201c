// A router's outage history from the cloud's uplink log: its uptime share for the range and its
// outages (uplink down, or the router unreadable), newest first, the short ones marked.

import {asList, asRecord, isRecord} from '../../base/json';
import {num} from './router_sample';

export interface Outage {
  atMs: number;
  state: 'down' | 'unreadable';
  heldMs: number;
  ongoing: boolean;
  /** Shorter than the short-outage threshold: shown muted. */
  short: boolean;
}

export interface OutageHistoryView {
  /** The percentage up with one decimal; null when the answer has none for this device. */
  uptime: string | null;
  outages: Outage[];
  truncated: boolean;
}

export function readOutageHistory(answer: unknown, deviceId: string, shortMinutes: number): OutageHistoryView {
  const body = asRecord(answer);
  const share = num(asRecord(asRecord(body.uptime)[deviceId]).uptime);
  const edges = [...asList(body.edges), ...asList(body.priorEdges)];
  const outages = edges
    .filter(isRecord)
    .filter((edge) => (edge.device ?? edge.deviceId ?? edge.id) === deviceId)
    .flatMap((edge): Outage[] => {
      const state = edge.state;
      const atMs = num(edge.atMs);
      if ((state !== 'down' && state !== 'unreadable') || atMs === undefined) return [];
      const heldMs = num(edge.heldMs) ?? 0;
      return [{atMs, state, heldMs, ongoing: edge.ongoing === true, short: heldMs < shortMinutes * 60000}];
    })
    .sort((a, b) => b.atMs - a.atMs);
  return {
    uptime: share === undefined ? null : `${(share * 100).toFixed(1)}% up`,
    outages,
    truncated: body.truncated === true,
  };
}
