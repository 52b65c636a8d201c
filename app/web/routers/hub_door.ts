// What the router modules need of the hub client before it exists in hub/: the refusal error with
// its sentence, this member's hub key, the cloud's relay door, and the device tokens of a router's
// agent. The hub client provides itself here (provideHubDoor); until it does, there is no member
// key and no relay, so agent calls use the router's management key and the LAN alone.

import {enrollDeviceToken, type RevokeOutcome, revokeDeviceToken, type TokenOutcome} from './agent/device_token';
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

export interface HubDoor {
  /** This member's hub key for the vessel, the stored one unless `force`; rejects with a sentence. */
  memberKey(options: HubDoorOptions, force: boolean): Promise<string>;
  /** The call sent through the cloud's relay; a refusal rejects with a HubHttpError. */
  relay(request: HubRequest, options: HubDoorOptions): Promise<HubDoorAnswer>;
  /** A fresh device token for a router (or hub) id of the vessel. */
  enrollDeviceToken(deviceId: string, options?: HubDoorOptions): Promise<TokenOutcome>;
  revokeDeviceToken(deviceId: string, options?: HubDoorOptions): Promise<RevokeOutcome>;
}

export const NO_HUB_KEY = 'Could not get this account’s hub key.';

let door: HubDoor | null = null;

/** Sets the hub client's door; answers the function that takes it away again. */
export function provideHubDoor(next: HubDoor): () => void {
  const previous = door;
  door = next;
  return () => {
    if (door === next) door = previous;
  };
}

const STAND_IN: HubDoor = {
  memberKey: async () => {
    throw new Error(NO_HUB_KEY);
  },
  relay: async () => {
    throw new HubHttpError(503, '', 'relay');
  },
  enrollDeviceToken,
  revokeDeviceToken,
};

export function hubDoor(): HubDoor {
  return door ?? STAND_IN;
}
