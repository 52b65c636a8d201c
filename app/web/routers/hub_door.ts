// What the router modules need of the hub client before it exists in hub/: the refusal error with
// its sentence, this member's hub key, the cloud's relay door, the device tokens of a router's
// agent, the hub's own management of routers (whether it manages them, a probe, the add) and its
// position source (the NMEA search, the hand-over). The hub client provides itself here at
// start-up (provideHubDoor); a member used before that throws.

import {seam} from '../base/seam';
import type {RevokeOutcome, TokenOutcome} from './agent/device_token';
import type {RouterCloudOptions} from './cloud_calls';

export type HubDoorName = 'lan' | 'relay' | 'hub-lite';

/** The sentence shown for a refusal of the hub or a router agent, by status. */
export function hubErrorText(status: number, detail: string): string {
  let text = detail.trim();
  try {
    const parsed = JSON.parse(text) as unknown;
    if (typeof parsed === 'object' && parsed !== null && typeof (parsed as {error?: unknown}).error === 'string') {
      text = (parsed as {error: string}).error;
    }
  } catch {
    // Not JSON: the text itself.
  }
  text = text.slice(0, 200);
  switch (status) {
    case 401:
      return 'The hub does not recognise this account’s key yet. If it has just been set up, give it a few minutes to sync with the cloud.';
    case 403:
      return text || 'Your role on this vessel does not allow that.';
    case 404:
      return 'That hub does not offer this — it may be running an older version.';
    case 503:
      return text || 'No hub is connected for this vessel right now.';
    case 504:
      return text || 'The hub did not answer in time.';
    default:
      return text ? `The hub refused: ${text} (HTTP ${status})` : `The hub refused the request (HTTP ${status}).`;
  }
}

/** A refusal from the hub or a router agent, with its readable sentence. */
export class HubHttpError extends Error {
  override name = 'HubHttpError';

  constructor(
    readonly status: number,
    readonly detail: string,
    readonly door: HubDoorName,
  ) {
    super(hubErrorText(status, detail));
  }
}

export interface HubRequest {
  method?: string;
  path: string;
  body?: unknown;
  timeoutMs?: number;
}

export interface HubDoorAnswer {
  door: 'lan' | 'relay';
  status: number;
  /** The parsed answer; null for 204. */
  body: unknown;
}

export type {RevokeOutcome, TokenOutcome};
export type HubDoorOptions = RouterCloudOptions;

/** Who manages the vessel's routers: its hub, only a router's agent, or nobody (yet). */
export type HubRouterSupport = 'hub' | 'lite' | 'none';

/** What a router says it is: its model, firmware and identity. */
export interface RouterModelRecord {
  model?: string;
  firmware?: string;
  mac?: string;
  serial?: string;
}

/**
 * The hub's reading of a router it signed in to (the fields the wizard shows): a probe answers the
 * model record at its top, a stored router's view carries it in its state.
 */
export interface HubRouterView {
  gpsSupported?: string;
  probe?: RouterModelRecord;
  state?: {probe?: RouterModelRecord; error?: string};
  [member: string]: unknown;
}

/** The model record of a hub's answer about a router, whichever of its two shapes it has. */
export function probedModel(view: HubRouterView | null): RouterModelRecord {
  const found = view?.probe ?? view?.state?.probe;
  return typeof found === 'object' && found !== null ? found : {};
}

export interface HubRouterProbe {
  vendor: string;
  host: string;
  port: number | null;
  username: string;
  password: string;
}

export interface HubManagedRouterInput extends HubRouterProbe {
  name: string;
  /** The position choice; null for the default. */
  gps: boolean | null;
  /** "manual" with a name, when the advanced set-up chose one. */
  apn: {mode: 'auto' | 'manual'; apn: string} | null;
  /** A view of an earlier probe, when there was one. */
  probed: HubRouterView | null;
  /** The position source that becomes the router's GPS source (a source converted to a managed router). */
  linkGpsId?: string;
}

/** An NMEA feed the hub heard on the network. */
export interface DiscoveredNmea {
  protocol: string;
  host: string;
  port: number;
  talkers?: string[];
  sentences?: string[];
  fix?: {lat: number; lon: number} | null;
}

/** What the hub is told to read as the vessel's position. */
export interface HubGpsBody {
  kind: string;
  host: string;
  port: number;
  protocol?: string;
  username?: string;
  password?: string;
  devId: string;
  enabled: boolean;
}

export interface HubDoor {
  /** This member's hub key for the vessel, the stored one unless `force`; rejects with a sentence. */
  memberKey(options: HubDoorOptions, force: boolean): Promise<string>;
  /** The call sent through the cloud's relay; a refusal rejects with a HubHttpError. */
  relay(request: HubRequest, options: HubDoorOptions): Promise<HubDoorAnswer>;
  /** A fresh device token for a router (or hub) id of the vessel. */
  enrollDeviceToken(deviceId: string, options?: HubDoorOptions): Promise<TokenOutcome>;
  revokeDeviceToken(deviceId: string, options?: HubDoorOptions): Promise<RevokeOutcome>;
  /** Whether the vessel's hub, or only a router agent, manages routers; never rejects. */
  hubManagesRouters(options?: HubDoorOptions): Promise<HubRouterSupport>;
  /** The hub signs in to an unsaved router and answers its view; rejects with a sentence. */
  probeViaHub(router: HubRouterProbe, options?: HubDoorOptions): Promise<HubRouterView>;
  /** Hands a router to the hub and writes its records; the message to show. */
  addHubManagedRouter(
    input: HubManagedRouterInput,
    progress: (text: string) => void,
    options?: HubDoorOptions,
  ): Promise<{ok: boolean; message: string}>;
  /** The hub can search the network for NMEA feeds; never rejects. */
  hubDiscoversGps(options?: HubDoorOptions): Promise<boolean>;
  /** The feeds the hub heard in about 12 seconds; rejects with a sentence. */
  hubGpsDiscover(options?: HubDoorOptions): Promise<DiscoveredNmea[]>;
  /** Hands the position source to the hub; its answer (the hub status); rejects with a sentence. */
  hubGpsConfigure(body: HubGpsBody, options?: HubDoorOptions): Promise<unknown>;
  /** The hub's status when it answers (on the LAN or through the relay); never rejects. */
  probeHub(options?: HubDoorOptions): Promise<{reachable: true; status: Record<string, unknown>} | {reachable: false}>;
  /** The hub reads a router it manages now; its view of the router; rejects with a sentence. */
  refreshHubRouter(id: string, options?: HubDoorOptions): Promise<Record<string, unknown>>;
  /** When the cloud last heard the vessel's hub; null when never or unknown; never rejects. */
  hubHeardAt(vid: string, options?: HubDoorOptions): Promise<number | null>;
}

export const NO_HUB_KEY = 'Could not get this account’s hub key.';

const door = seam<HubDoor>('the hub door of the router modules', {
  memberKey: true,
  relay: true,
  enrollDeviceToken: true,
  revokeDeviceToken: true,
  hubManagesRouters: true,
  probeViaHub: true,
  addHubManagedRouter: true,
  hubDiscoversGps: true,
  hubGpsDiscover: true,
  hubGpsConfigure: true,
  probeHub: true,
  refreshHubRouter: true,
  hubHeardAt: true,
});

/** Sets (some of) the hub client's door; answers the function that takes it away again. */
export const provideHubDoor = (next: Partial<HubDoor>): (() => void) => door.provide(next);

export const hubDoor = (): HubDoor => door.get();
