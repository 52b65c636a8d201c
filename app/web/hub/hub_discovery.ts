// The hub's unkeyed set-up calls on the LAN (its identity, signing it to a vessel, the local service's
// presence), and the search for hubs on this computer's networks and for the vessel's own hub.

import {asRecord, asText, type JsonRecord} from '../base/json';
import {invokeNative} from '../platform/bridge';
import {isNativeBuild} from '../platform/build_flags';
import {hubServedOrigin, isDesktopShell, isHubServed} from '../platform/hosts';
import {lanPrefixes} from '../platform/lan_target';
import {HubHttpError} from '../routers/hub_door';
import {readActiveVehicleId} from '../vessel/vessel_keys';
import {
  bodyOf,
  DEFAULT_HUB_PORT,
  type HubCallOptions,
  type HubStatus,
  hasLanReach,
  hubHeader,
  hubHost,
  hubPort,
  isOk,
  type LanAnswer,
  sendLan,
  setHubHost,
} from './hub_client';
import {myHubKey} from './member_key';

// ---- Set-up calls (no key, LAN only) --------------------------------------------------------

export const SETUP_NEEDS_APP =
  'Setting a hub up needs the desktop or mobile app, which can reach the hub on your network.';
export const NO_HUB_SERVICE =
  'No hub service is answering on this computer. Install the background service first, then set the hub up.';
export const NO_HUB_ID = 'The hub did not return an id.';
const SETUP_TIMEOUT_MS = 8000;

async function setupCall(path: string, host: string | undefined, body?: unknown): Promise<unknown> {
  if (!hasLanReach()) throw new Error(SETUP_NEEDS_APP);
  let answer: LanAnswer;
  try {
    answer = await sendLan(
      `http://${host || '127.0.0.1'}:${hubPort()}${path}`,
      {},
      {method: body === undefined ? 'GET' : 'POST', body, timeoutMs: SETUP_TIMEOUT_MS},
    );
  } catch {
    throw new Error(NO_HUB_SERVICE);
  }
  if (!isOk(answer.status)) throw new HubHttpError(answer.status, answer.text, 'lan');
  return bodyOf(answer);
}

export async function hubIdentity(host?: string): Promise<{hubId: string} & JsonRecord> {
  const body = asRecord(await setupCall('/api/hub/identity', host));
  const hubId = asText(body.hubId);
  if (!hubId) throw new Error(NO_HUB_ID);
  return {...body, hubId};
}

export interface BootstrapBody extends JsonRecord {
  vid: string;
  name: string;
  token: string;
  heartbeatSecs: number;
}

/** Signs the unclaimed hub to the vessel; answers the hub's status. */
export async function hubBootstrap(body: BootstrapBody, host?: string): Promise<HubStatus> {
  return asRecord(await setupCall('/api/hub/bootstrap', host, body));
}

export async function hubPing(): Promise<{present: boolean; registered: boolean}> {
  // Only the desktop app asks this computer; a page the hub serves asks the hub it
  // came from (its own origin, which its policy allows); a plain browser page, whose policy
  // allows neither, makes no call that could only be refused.
  const served = isHubServed() ? hubServedOrigin() : null;
  if (!served && !isDesktopShell()) return {present: false, registered: false};
  const base = served ?? `http://127.0.0.1:${hubPort()}`;
  try {
    const answer = await sendLan(`${base}/api/hub/ping`, {}, {timeoutMs: 5000});
    if (!isOk(answer.status)) return {present: false, registered: false};
    const body = asRecord(bodyOf(answer));
    return {present: body.ok === true, registered: body.registered === true};
  } catch {
    return {present: false, registered: false};
  }
}

export type LanProbe = {reachable: true; status: HubStatus} | {reachable: false};

/**
 * The status of a hub at an address, with this member's key. After a refusal the fresh key goes
 * only to the vessel's known hub host, never back to the host that just refused the stored one.
 */
export async function probeHubOnLan(host: string, port: number, opts: HubCallOptions = {}): Promise<LanProbe> {
  if (!hasLanReach() || !host || !Number.isInteger(port) || port < 1 || port > 65535) return {reachable: false};
  let key: string;
  try {
    key = await myHubKey(opts);
  } catch {
    return {reachable: false};
  }
  const url = `http://${host}:${port}/api/hub/status`;
  try {
    let answer = await sendLan(url, hubHeader(key), {timeoutMs: SETUP_TIMEOUT_MS});
    if (answer.status === 401) {
      const fresh = await myHubKey(opts, true).catch(() => null);
      if (!fresh || host !== hubHost()) return {reachable: false};
      answer = await sendLan(url, hubHeader(fresh), {timeoutMs: SETUP_TIMEOUT_MS});
    }
    return isOk(answer.status) ? {reachable: true, status: asRecord(bodyOf(answer))} : {reachable: false};
  } catch {
    return {reachable: false};
  }
}

// ---- Discovery -------------------------------------------------------------------------------

export interface DiscoveredHub {
  host: string;
  port: number;
  version: string;
  registered: boolean;
  adoptable: boolean;
  configDamaged: boolean;
}

export const PING_TIMEOUT_MS = 1200;
export const PING_BATCH = 32;

/** A ping answer as a hub; a router's agent (`lite`) or an answer without a version is none. */
export function discoveredHubOf(host: string, port: number, body: unknown): DiscoveredHub | null {
  const ping = asRecord(body);
  const version = asText(ping.version);
  if (ping.ok !== true || ping.lite === true || !version) return null;
  return {
    host,
    port,
    version,
    registered: ping.registered === true,
    adoptable: ping.adoptable === true,
    configDamaged: ping.configDamaged === true,
  };
}

export async function pingHub(host: string, port: number = DEFAULT_HUB_PORT): Promise<DiscoveredHub | null> {
  try {
    const answer = await sendLan(`http://${host}:${port}/api/hub/ping`, {}, {timeoutMs: PING_TIMEOUT_MS});
    return isOk(answer.status) ? discoveredHubOf(host, port, bodyOf(answer)) : null;
  } catch {
    return null;
  }
}

const rank = (hub: DiscoveredHub) => (hub.adoptable ? 0 : hub.configDamaged ? 1 : !hub.registered ? 2 : 3);

export function sortDiscoveredHubs(hubs: readonly DiscoveredHub[]): DiscoveredHub[] {
  return [...hubs].sort((a, b) => rank(a) - rank(b) || (a.host < b.host ? -1 : a.host > b.host ? 1 : 0));
}

/**
 * Hubs on this computer and on the /24s of its addresses, at most 32 pings open at once. A hub
 * on this computer is one hub: found on loopback, it is not found again at the computer's own
 * addresses.
 */
export async function discoverHubs(port: number = DEFAULT_HUB_PORT): Promise<DiscoveredHub[]> {
  if (!isNativeBuild) return [];
  const found = new Map<string, DiscoveredHub>();
  const keep = (hub: DiscoveredHub | null) => {
    if (hub && !found.has(hub.host)) found.set(hub.host, hub);
  };
  const here = await pingHub('127.0.0.1', port);
  keep(here);
  const answered = await invokeNative('local_ipv4s', {}).catch(() => [] as string[]);
  const addresses = Array.isArray(answered) ? answered : [];
  const own = new Set(addresses.filter((a): a is string => typeof a === 'string').map((a) => a.trim()));
  for (const prefix of lanPrefixes(addresses)) {
    for (let first = 1; first <= 254; first += PING_BATCH) {
      const batch: Promise<DiscoveredHub | null>[] = [];
      for (let host = first; host < first + PING_BATCH && host <= 254; host++) {
        const address = `${prefix}.${host}`;
        if (here === null || !own.has(address)) batch.push(pingHub(address, port));
      }
      for (const hub of await Promise.all(batch)) keep(hub);
    }
  }
  return sortDiscoveredHubs([...found.values()]);
}

export const LOCATE_THROTTLE_MS = 600000;
let lastLocate: {vid: string; at: number} | null = null;

/** Finds this vessel's hub on the local networks and remembers its address; at most every 10 minutes. */
export async function locateVesselHub(
  opts: HubCallOptions = {},
  now: () => number = Date.now,
): Promise<DiscoveredHub | null> {
  const vid = opts.vid ?? readActiveVehicleId();
  if (!vid) return null;
  if (lastLocate && lastLocate.vid === vid && now() - lastLocate.at < LOCATE_THROTTLE_MS) return null;
  lastLocate = {vid, at: now()};
  const port = hubPort();
  const candidates = (await discoverHubs(port))
    .filter((hub) => hub.registered && !hub.configDamaged)
    .sort((a, b) => Number(b.host === '127.0.0.1') - Number(a.host === '127.0.0.1'));
  for (const hub of candidates) {
    const probe = await probeHubOnLan(hub.host, hub.port, {...opts, vid});
    if (probe.reachable && probe.status.vid === vid) {
      setHubHost(hub.host);
      return hub;
    }
  }
  return null;
}

export function resetHubLocate(): void {
  lastLocate = null;
}
