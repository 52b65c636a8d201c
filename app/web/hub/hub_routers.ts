// Routers the vessel's hub drives (Peplink, Cradlepoint, a Starlink dish): the hub signs in to them,
// polls them and reports for them. Adding one, and changing its address, sign-in, GPS use, APN,
// reboot and cloud key, all go to the hub (or, on a vessel without a hub, to an enrolled router's
// agent); the admin password stays on the hub. Also the hub client's door for the router modules.

import {messageOf} from '../base/errors';
import {newRecordId} from '../base/ids';
import {asList, asRecord, asText, isRecord, type JsonRecord} from '../base/json';
import {localStore} from '../base/storage';
import {enrollDeviceToken, revokeDeviceToken} from '../routers/agent/device_token';
import {type HubLiteTarget, hubLiteDoorCall} from '../routers/agent/door_call';
import {
  type DiscoveredNmea,
  type HubDoorOptions,
  type HubManagedRouterInput,
  type HubRouterProbe,
  type HubRouterSupport,
  type HubRouterView,
  provideHubDoor,
} from '../routers/hub_door';
import {forgetRouterCredentials} from '../routers/records/credentials';
import {routerDeviceId} from '../routers/records/router_id';
import {addDevice, getDevices, removeDevice, updateDevice, type VesselDevice} from '../vessel/vehicle_manager';
import {isHubRecord} from './claiming';
import {
  type HubCallOptions,
  hubDiscoversGps,
  hubGpsConfigure,
  hubGpsDiscover,
  hubRouterAction,
  hubRouters,
  probeHub,
  relayCall,
  hubManagesRouters as statusManagesRouters,
} from './hub_client';
import {fetchHubHeardAt} from './hub_online';
import {myHubKey} from './member_key';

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

export const ROUTER_POLL_SECS = 300;
export const ROUTER_GPS_POLL_SECS = 120;

export const HUB_ROUTER_TEXTS = {
  signingIn: 'Asking the hub to sign in to the router…',
  issuingKey: 'Issuing this router a key…',
  handing: 'Handing the router to the hub…',
  managed: 'The hub is managing this router and reporting for it — nothing runs on the router itself.',
  noReporting: (error: string) =>
    `Added — the hub is managing it, but cloud reporting could not be set up: ${error || 'unknown error'}. You can retry from its settings.`,
  apnFailed: (message: string) =>
    `Added, but the APN could not be set: ${message || 'unknown error'}. You can retry from its settings.`,
  addFailed: 'The hub could not add the router.',
  notListed: 'The hub does not list this router — it may have been removed on the hub. Remove and re-add it.',
  notAnswering: 'The hub is not answering.',
  readError: (error: string) => `The hub could not read the router: ${error}`,
  readNow: 'Read from the router just now.',
  readFailed: 'The hub could not read the router.',
  enterAddress: 'Enter the router address.',
  addressSaved: 'Address saved — the hub signed in at the new address.',
  addressFailed: 'The hub could not reach the router at that address.',
  enterPassword: 'Enter the router’s admin password.',
  signInSaved: 'Sign-in verified by the hub and saved there.',
  signInRefused: 'That sign-in was refused by the router.',
  gpsOn: 'GPS is on — the hub switched it on in the router and now reports its position.',
  gpsOff: 'GPS is off — the router’s GPS device was removed.',
  gpsFailed: 'The hub could not change the router’s GPS setting.',
  apnCannotShow: (mode: string) =>
    `The router's APN is set to “${mode}”, which this panel cannot show. Change it on the router itself.`,
  apnRead: 'APN read from the router.',
  apnReadFailed: 'The hub could not read the APN.',
  enterApn: 'Enter the APN name.',
  apnManual: (apn: string) => `Applied — the router reports APN “${apn}”. The modem is reconnecting.`,
  apnAuto: 'Applied — the modem picks the carrier profile itself and is reconnecting.',
  apnFailedSet: 'The hub could not set the APN.',
  rebootAsk: (dish: boolean) =>
    `Reboot now? The vessel goes offline for ${dish ? 'a few minutes while the dish finds satellites again' : 'a minute or two'}.`,
  rebooted: 'Reboot requested — the router will be back in a minute or two.',
  rebootFailed: 'The hub could not reboot the router.',
  noKeyYet: 'Status stays on the hub — this router has no cloud key yet.',
  noKeyIssued: 'The server did not issue a key.',
  keyIssued: 'Key issued and handed to the hub — the router’s status now reaches the cloud.',
  keyFailed: 'Could not set up cloud reporting.',
} as const;

type Devices = readonly VesselDevice[];

const isManagedByHub = (d: VesselDevice) => d.netManagedBy === 'hub';

/** Where router calls go: the vessel's hub ({}), else the first enrolled GL.iNet or Saltwhistler OS router's agent. */
export function routerHubTarget(devices: Devices): {hubLite?: HubLiteTarget} {
  if (devices.some(isHubRecord)) return {};
  for (const d of devices) {
    const vendor = typeof d.netVendor === 'string' ? d.netVendor : '';
    const host = typeof d.netHost === 'string' ? d.netHost.trim() : '';
    if (d.enabled === false || isManagedByHub(d) || d.netAgentEnrolled !== true) continue;
    if (vendor !== '' && vendor !== 'glinet' && vendor !== 'saltwhistler') continue;
    if (d.type !== undefined && d.type !== 'network_device') continue;
    if (d.id && host) return {hubLite: {deviceId: d.id, host}};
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

const gpsSourceKind = (vendor: string) => (vendor === 'peplink' || vendor === 'starlink' ? vendor : 'cradlepoint');
const routerGpsSources = (routerId: string) =>
  getDevices().filter((d) => d.type === 'gps_source' && d.gpsRouterId === routerId);

function addRouterGpsSource(
  gpsId: string,
  router: {id: string; name: string; vendor: string; host: string; port: number | null},
) {
  const first = !getDevices().some((d) => d.type === 'gps_source');
  addDevice({
    id: gpsId,
    type: 'gps_source',
    role: 'GPS',
    name: `${router.name} GPS`,
    gpsSource: gpsSourceKind(router.vendor),
    gpsHost: router.host,
    gpsPort: router.port,
    gpsPollSec: ROUTER_GPS_POLL_SECS,
    gpsMode: 'poll',
    gpsViaHub: true,
    gpsRouterId: router.id,
    gpsPrimary: first,
    enabled: true,
  });
}

/** Probes (unless done), mints a key, hands the router to the hub and writes its records. */
export async function addHubManagedRouter(
  input: HubManagedRouterInput,
  progress: (text: string) => void = () => {},
  opts: HubDoorOptions & {linkGpsId?: string; random?: () => number} = {},
): Promise<{ok: boolean; message: string}> {
  const T = HUB_ROUTER_TEXTS;
  try {
    let view = input.probed;
    if (!view) {
      progress(T.signingIn);
      view = await probeViaHub(input, opts);
    }
    const probe = asRecord(asRecord(view.state).probe ?? (view as JsonRecord).probe);
    const id = routerDeviceId(asText(probe.mac), opts.random, asText(probe.serial));
    // The drivers load with the first router screen, not with the start that wires this door.
    const {routerDriver} = await import('../routers/drivers/registry');
    const name = input.name.trim() || asText(probe.model) || routerDriver(input.vendor)?.meta.label || 'Router';
    progress(T.issuingKey);
    const minted = await enrollDeviceToken(id, opts);
    const gpsWanted = view.gpsSupported === 'no' ? false : (input.gps ?? view.gpsSupported === 'yes');
    const gpsDevId = gpsWanted ? (opts.linkGpsId ?? newRecordId('gps', opts.random)) : null;
    progress(T.handing);
    const host = input.host.trim();
    const add: JsonRecord = {
      action: 'add',
      id,
      vendor: input.vendor,
      name,
      host,
      gpsEnabled: gpsWanted,
      enabled: true,
      username: input.username.trim() || 'admin',
      pollSecs: ROUTER_POLL_SECS,
    };
    if (input.port !== null) add.port = input.port;
    if (input.password) add.password = input.password;
    if (minted.ok) add.agentToken = minted.token;
    if (gpsDevId) add.gpsDevId = gpsDevId;
    await routerRequest(add, opts);
    let message = minted.ok ? T.managed : T.noReporting(minted.error);
    if (
      routerCapabilities(input.vendor, view as {capabilities?: unknown}).includes('apn') &&
      input.apn?.mode === 'manual' &&
      input.apn.apn.trim()
    ) {
      try {
        await routerRequest({action: 'apn', id, mode: 'manual', apn: input.apn.apn.trim()}, opts);
      } catch (reason) {
        message = T.apnFailed(messageOf(reason));
      }
    }
    const record: JsonRecord = {
      type: 'network_device',
      role: 'Connectivity',
      name,
      netVendor: input.vendor,
      netHost: host,
      netPort: input.port,
      netManagedBy: 'hub',
      netPollSec: ROUTER_POLL_SECS,
      netProvidesGps: gpsWanted,
      netGpsPollSec: ROUTER_GPS_POLL_SECS,
      netModel: asText(probe.model) ?? undefined,
      netFirmware: asText(probe.firmware) ?? undefined,
      netAgentEnrolled: minted.ok,
    };
    if (!updateDevice(id, record)) addDevice({id, ...record});
    if (gpsDevId) {
      const linked = getDevices().find((d) => d.id === gpsDevId);
      if (linked) {
        updateDevice(gpsDevId, {gpsViaHub: true, gpsRouterId: id, gpsHost: host, gpsPort: input.port});
        localStore.remove(`gps_cred_${gpsDevId}`);
      } else {
        addRouterGpsSource(gpsDevId, {id, name, vendor: input.vendor, host, port: input.port});
      }
    }
    return {ok: true, message};
  } catch (reason) {
    return {ok: false, message: messageOf(reason, T.addFailed)};
  }
}

export type RouterActionOutcome = {ok: boolean; text: string};

const failedWith = (reason: unknown, fallback: string): RouterActionOutcome => ({
  ok: false,
  text: messageOf(reason, fallback) || fallback,
});

/** The hub's view of one router. */
export async function hubRouterView(id: string, opts: HubCallOptions = {}): Promise<HubRouterView | string> {
  try {
    const body = await routerRequestList(opts);
    const view = body.find((r) => isRecord(r) && r.id === id);
    return view ? (view as HubRouterView) : HUB_ROUTER_TEXTS.notListed;
  } catch (reason) {
    return messageOf(reason, HUB_ROUTER_TEXTS.notAnswering) || HUB_ROUTER_TEXTS.notAnswering;
  }
}

async function routerRequestList(opts: HubCallOptions): Promise<unknown[]> {
  const target = routerHubTarget(getDevices());
  if (target.hubLite)
    return asList(asRecord(await hubLiteDoorCall(target.hubLite, '/api/hub/routers', {}, opts)).routers);
  return hubRouters(opts);
}

export async function readRouterNow(id: string, opts: HubCallOptions = {}): Promise<RouterActionOutcome> {
  try {
    const answer = asRecord(await routerRequest({action: 'refresh', id}, opts));
    const error = asText(asRecord(answer.state).error);
    return error ? {ok: false, text: HUB_ROUTER_TEXTS.readError(error)} : {ok: true, text: HUB_ROUTER_TEXTS.readNow};
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.readFailed);
  }
}

/** A new address for the router: the hub signs in there, and its records and GPS sources follow. */
export async function changeRouterAddress(
  id: string,
  host: string,
  port: number | null,
  opts: HubCallOptions = {},
): Promise<RouterActionOutcome> {
  const trimmed = host.trim();
  if (!trimmed) return {ok: false, text: HUB_ROUTER_TEXTS.enterAddress};
  try {
    await routerRequest({action: 'add', id, host: trimmed, ...(port === null ? {} : {port})}, opts);
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.addressFailed);
  }
  updateDevice(id, {netHost: trimmed, netPort: port});
  for (const source of routerGpsSources(id)) updateDevice(source.id, {gpsHost: trimmed, gpsPort: port});
  return {ok: true, text: HUB_ROUTER_TEXTS.addressSaved};
}

export async function changeRouterSignIn(
  id: string,
  username: string,
  password: string,
  opts: HubCallOptions = {},
): Promise<RouterActionOutcome> {
  if (!password) return {ok: false, text: HUB_ROUTER_TEXTS.enterPassword};
  try {
    await routerRequest({action: 'password', id, username: username.trim() || 'admin', password}, opts);
    return {ok: true, text: HUB_ROUTER_TEXTS.signInSaved};
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.signInRefused);
  }
}

export async function setRouterGps(id: string, on: boolean, opts: HubCallOptions = {}): Promise<RouterActionOutcome> {
  const router = getDevices().find((d) => d.id === id);
  const existing = routerGpsSources(id)[0];
  const gpsDevId = existing?.id ?? newRecordId('gps');
  try {
    await routerRequest(
      on ? {action: 'gps', id, gpsEnabled: true, gpsDevId} : {action: 'gps', id, gpsEnabled: false},
      opts,
    );
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.gpsFailed);
  }
  if (on) {
    if (existing) updateDevice(existing.id, {enabled: true});
    else
      addRouterGpsSource(gpsDevId, {
        id,
        name: String(router?.name ?? 'Router'),
        vendor: String(router?.netVendor ?? ''),
        host: String(router?.netHost ?? ''),
        port: typeof router?.netPort === 'number' ? router.netPort : null,
      });
  } else {
    for (const source of routerGpsSources(id)) removeDevice(source.id);
  }
  updateDevice(id, {netProvidesGps: on});
  return {ok: true, text: on ? HUB_ROUTER_TEXTS.gpsOn : HUB_ROUTER_TEXTS.gpsOff};
}

/** The APN form: what the router reports, or why it cannot be shown (and then it cannot be applied). */
export type ApnForm = {mode: 'auto' | 'manual'; apn: string; canApply: true} | {canApply: false; text: string};

export function apnFormOf(answer: unknown): ApnForm {
  const reading = asRecord(answer);
  const mode = asText(reading.mode) ?? '';
  if (mode === 'auto' || mode === 'manual') return {mode, apn: asText(reading.apn) ?? '', canApply: true};
  return {canApply: false, text: HUB_ROUTER_TEXTS.apnCannotShow(mode)};
}

export async function readRouterApn(
  id: string,
  opts: HubCallOptions = {},
): Promise<{form: ApnForm; outcome: RouterActionOutcome} | {form: null; outcome: RouterActionOutcome}> {
  try {
    const form = apnFormOf(await routerRequest({action: 'apn', id}, opts));
    return {form, outcome: form.canApply ? {ok: true, text: HUB_ROUTER_TEXTS.apnRead} : {ok: false, text: form.text}};
  } catch (reason) {
    return {form: null, outcome: failedWith(reason, HUB_ROUTER_TEXTS.apnReadFailed)};
  }
}

export async function setRouterApn(
  id: string,
  mode: 'auto' | 'manual',
  apn: string,
  opts: HubCallOptions = {},
): Promise<RouterActionOutcome> {
  const name = apn.trim();
  if (mode === 'manual' && !name) return {ok: false, text: HUB_ROUTER_TEXTS.enterApn};
  try {
    const answer = asRecord(
      await routerRequest({action: 'apn', id, mode, ...(mode === 'manual' ? {apn: name} : {})}, opts),
    );
    return {
      ok: true,
      text: mode === 'manual' ? HUB_ROUTER_TEXTS.apnManual(asText(answer.apn) ?? name) : HUB_ROUTER_TEXTS.apnAuto,
    };
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.apnFailedSet);
  }
}

export async function rebootRouter(id: string, opts: HubCallOptions = {}): Promise<RouterActionOutcome> {
  try {
    await routerRequest({action: 'reboot', id}, opts);
    return {ok: true, text: HUB_ROUTER_TEXTS.rebooted};
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.rebootFailed);
  }
}

export async function issueRouterKey(id: string, opts: HubCallOptions = {}): Promise<RouterActionOutcome> {
  const minted = await enrollDeviceToken(id, opts);
  if (!minted.ok) return {ok: false, text: minted.error || HUB_ROUTER_TEXTS.noKeyIssued};
  try {
    await routerRequest({action: 'add', id, agentToken: minted.token}, opts);
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.keyFailed);
  }
  updateDevice(id, {netAgentEnrolled: true});
  return {ok: true, text: HUB_ROUTER_TEXTS.keyIssued};
}

/** Takes the router off the hub and out of the device list, forgetting its sign-in and its token. */
export async function removeHubManagedRouter(id: string, opts: HubCallOptions = {}): Promise<void> {
  await routerRequest({action: 'remove', id}, opts).catch(() => undefined);
  for (const source of routerGpsSources(id)) removeDevice(source.id);
  removeDevice(id);
  await forgetRouterCredentials(id, opts).catch(() => undefined);
  await revokeDeviceToken(id, opts).catch(() => undefined);
}

/** Signal bars (0 to 4) from RSRP in dBm. */
export function signalBars(rsrp: number | null | undefined): number {
  if (rsrp === null || rsrp === undefined || !Number.isFinite(rsrp)) return 0;
  if (rsrp >= -85) return 4;
  if (rsrp >= -95) return 3;
  if (rsrp >= -105) return 2;
  if (rsrp >= -115) return 1;
  return 0;
}

export const barsText = (bars: number) => '▂▄▆█'.slice(0, bars);

/** Who manages the vessel's routers: the hub when its status says so, else an enrolled router's agent. */
export async function hubRouterSupport(opts: HubCallOptions = {}): Promise<HubRouterSupport> {
  if (routerHubTarget(getDevices()).hubLite) return 'lite';
  const probe = await probeHub(opts);
  return probe.reachable && statusManagesRouters(probe.status) ? 'hub' : 'none';
}

/** Gives the router and position modules their road to the hub; answers the function that takes it back. */
export function wireHubClientDoor(): () => void {
  return provideHubDoor({
    enrollDeviceToken,
    revokeDeviceToken,
    memberKey: (options, force) => myHubKey(options, force),
    relay: (request, options) => relayCall(request, options),
    hubManagesRouters: (options) => hubRouterSupport(options),
    probeViaHub: (router, options) => probeViaHub(router, options),
    addHubManagedRouter: (input, progress, options) =>
      addHubManagedRouter(input, progress, input.linkGpsId ? {...options, linkGpsId: input.linkGpsId} : options),
    hubDiscoversGps: async (options) => {
      const probe = await probeHub(options);
      return probe.reachable && hubDiscoversGps(probe.status);
    },
    hubGpsDiscover: async (options) =>
      (await hubGpsDiscover(options)).filter((s): s is DiscoveredNmea => isRecord(s) && typeof s.host === 'string'),
    hubGpsConfigure: (body, options) => hubGpsConfigure({...body}, options),
    probeHub: async (options) => {
      const probe = await probeHub(options);
      return probe.reachable ? {reachable: true, status: probe.status} : {reachable: false};
    },
    refreshHubRouter: async (id, options) => asRecord(await routerRequest({action: 'refresh', id}, options)),
    hubHeardAt: (vid, options) => fetchHubHeardAt(vid, options),
  });
}
