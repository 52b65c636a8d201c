// Routers the vessel's hub drives (Peplink, Cradlepoint, a Starlink dish): the hub signs in to them,
// polls them and reports for them. Here, where their calls go (the hub, or on a vessel without a
// hub an enrolled router's agent), what each offers and who manages them. Adding one:
// add_hub_router.ts; its card's actions: hub_router_actions.ts; the hub client's door for the
// router modules: hub_client_door.ts.

import {asList, asRecord, type JsonRecord} from '../base/json';
import {type HubLiteTarget, hubLiteDoorCall, hubLiteTarget} from '../routers/agent/door_call';
import type {HubRouterProbe, HubRouterSupport, HubRouterView} from '../routers/hub_door';
import {getDevices, type VesselDevice} from '../vessel/vehicle_manager';
import {isHubRecord} from './claiming';
import {
  type HubCallOptions,
  hubRouterAction,
  hubRouters,
  probeHub,
  hubManagesRouters as statusManagesRouters,
} from './hub_client';

export const HUB_MANAGED_VENDORS = ['cradlepoint', 'peplink', 'starlink'] as const;

const VENDOR_CAPABILITIES: Record<string, readonly string[]> = {
  cradlepoint: ['modem', 'wan', 'gps', 'gpsSwitch', 'apn', 'reboot', 'read', 'signin'],
  peplink: ['modem', 'wan', 'gps', 'signin'],
  starlink: ['dish', 'wan', 'gps', 'reboot'],
};

/** What a router offers: the view's own list, else its vendor's. */
export function routerCapabilities(vendor: string, view?: {capabilities?: unknown} | null): string[] {
  const own = asList(view?.capabilities).filter((c): c is string => typeof c === 'string');
  return own.length > 0 ? own : [...(VENDOR_CAPABILITIES[vendor] ?? [])];
}

type Devices = readonly VesselDevice[];

const isManagedByHub = (d: VesselDevice) => d.netManagedBy === 'hub';

/** Where router calls go: the vessel's hub ({}), else the first enrolled GL.iNet or Saltwhistler OS router's agent. */
export function routerHubTarget(devices: Devices): {hubLite?: HubLiteTarget} {
  if (devices.some(isHubRecord)) return {};
  for (const d of devices) {
    const vendor = typeof d.netVendor === 'string' ? d.netVendor : '';
    if (d.enabled === false || isManagedByHub(d)) continue;
    if (vendor !== '' && vendor !== 'glinet' && vendor !== 'saltwhistler') continue;
    if (d.type !== undefined && d.type !== 'network_device') continue;
    const target = hubLiteTarget(d);
    if (target) return {hubLite: target};
  }
  return {};
}

/** One router request, to the hub or to the agent that stands in for it. */
export async function routerRequest(body: JsonRecord, opts: HubCallOptions = {}): Promise<unknown> {
  const target = routerHubTarget(getDevices());
  if (target.hubLite) return hubLiteDoorCall(target.hubLite, '/api/hub/routers', {method: 'POST', body}, opts);
  return hubRouterAction(body, opts);
}

export async function probeViaHub(router: HubRouterProbe, opts: HubCallOptions = {}): Promise<HubRouterView> {
  const body: JsonRecord = {action: 'probe', vendor: router.vendor, host: router.host.trim()};
  if (router.port !== null) body.port = router.port;
  if (router.username.trim()) body.username = router.username.trim();
  if (router.password) body.password = router.password;
  return asRecord(await routerRequest(body, opts)) as HubRouterView;
}

/** The routers the hub (or the agent standing in for it) lists. */
export async function routerRequestList(opts: HubCallOptions): Promise<unknown[]> {
  const target = routerHubTarget(getDevices());
  if (target.hubLite)
    return asList(asRecord(await hubLiteDoorCall(target.hubLite, '/api/hub/routers', {}, opts)).routers);
  return hubRouters(opts);
}

/** Who manages the vessel's routers: the hub when its status says so, else an enrolled router's agent. */
export async function hubRouterSupport(opts: HubCallOptions = {}): Promise<HubRouterSupport> {
  if (routerHubTarget(getDevices()).hubLite) return 'lite';
  const probe = await probeHub(opts);
  return probe.reachable && statusManagesRouters(probe.status) ? 'hub' : 'none';
}
