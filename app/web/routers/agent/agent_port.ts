// The port the router agent answers on: 8722 (the hub's own port) on current agents, 8181 on older
// ones. Found by one ping each, in that order, and remembered per host for the life of the page.

import {lanFetch} from '../../platform/lan_fetch';
import {AGENT_PING_PATH} from './agent_paths';

export const AGENT_PORTS = [8722, 8181] as const;
export const FALLBACK_AGENT_PORT = 8181;
const PING_TIMEOUT_MS = 2500;

const ports = new Map<string, Promise<number>>();

async function discover(host: string): Promise<number> {
  for (const port of AGENT_PORTS) {
    try {
      const answer = await lanFetch(`http://${host}:${port}${AGENT_PING_PATH}`, {timeoutMs: PING_TIMEOUT_MS});
      if (answer.ok) return port;
    } catch {
      // Nothing there: the next port.
    }
  }
  return FALLBACK_AGENT_PORT;
}

export function hubLitePort(host: string | undefined): Promise<number> {
  const key = (host ?? '').trim();
  if (key === '') return Promise.resolve(FALLBACK_AGENT_PORT);
  let found = ports.get(key);
  if (found === undefined) {
    found = discover(key);
    ports.set(key, found);
  }
  return found;
}

/** Forgets one host's port, or every host's. */
export function forgetHubLitePort(host?: string): void {
  if (host === undefined) ports.clear();
  else ports.delete(host.trim());
}
