// The hub routes a router agent serves (from agent version 0.15.0): asked on the LAN with the
// member's hub key, else the router's management key, and by the cloud's relay when the router
// cannot be reached or no key could be had. Used for Saltwhistler OS routers and for hub-managed
// routers on a vessel without a hub.

import {messageOf} from '../../base/errors';
import {parseJson} from '../../base/json';
import {isNativeBuild} from '../../platform/build_flags';
import {lanFetch} from '../../platform/lan_fetch';
import type {LanResponse} from '../../platform/lan_response';
import type {RouterCloudOptions} from '../cloud_calls';
import {HubHttpError, hubDoor, NO_HUB_KEY} from '../hub_door';
import {agentKeyHeader} from './agent_auth';
import {hubLitePort} from './agent_port';
import {hubLiteMgmtKey} from './mgmt_key';

export const DOOR_CALL_TIMEOUT_MS = 8000;

/** The router whose agent answers the call. */
export interface HubLiteTarget {
  deviceId: string;
  host: string;
  /** The agent's port, when known; else it is found. */
  port?: number;
}

export interface DoorCallRequest {
  method?: string;
  body?: unknown;
  timeoutMs?: number;
}

export interface DoorCallOptions extends RouterCloudOptions {
  /** Never through the relay: a failure on the LAN is the call's failure. */
  lanOnly?: boolean;
}

export const noAnswerText = (message: string) => `The router did not answer on the vessel’s network (${message}).`;

/** The agent target of an enrolled router with an id and an address; null otherwise. */
export function hubLiteTarget(device: {
  id?: string;
  netHost?: string;
  netAgentEnrolled?: boolean;
}): HubLiteTarget | null {
  const host = device.netHost?.trim();
  if (device.netAgentEnrolled !== true || !host || !device.id) return null;
  return {deviceId: device.id, host};
}

class NoAnswer extends Error {}

async function agentCall(
  target: HubLiteTarget,
  path: string,
  request: DoorCallRequest,
  options: DoorCallOptions,
): Promise<unknown> {
  const port = target.port ?? (await hubLitePort(target.host));
  const url = `http://${target.host}:${port}${path}`;
  const send = async (key: string): Promise<LanResponse> => {
    const headers = agentKeyHeader(key);
    if (request.body !== undefined) headers['Content-Type'] = 'application/json';
    try {
      return await lanFetch(url, {
        method: request.method ?? 'GET',
        headers,
        ...(request.body === undefined ? {} : {body: JSON.stringify(request.body)}),
        timeoutMs: request.timeoutMs ?? DOOR_CALL_TIMEOUT_MS,
      });
    } catch (reason) {
      throw new NoAnswer(noAnswerText(messageOf(reason, 'no answer')));
    }
  };
  let firstKeyFailure: string | null = null;
  /** One kind of key: the stored one, then after a 401 a fresh one when it differs. */
  const withKey = async (get: (force: boolean) => Promise<string>): Promise<LanResponse | null> => {
    let key: string;
    try {
      key = await get(false);
    } catch (reason) {
      firstKeyFailure ??= messageOf(reason, NO_HUB_KEY);
      return null;
    }
    let answer = await send(key);
    if (answer.status !== 401) return answer;
    let fresh: string;
    try {
      fresh = await get(true);
    } catch {
      return answer;
    }
    if (fresh !== key) answer = await send(fresh);
    return answer;
  };
  let answer = await withKey((force) => hubDoor().memberKey(options, force));
  if (answer === null || answer.status === 401) {
    const management = await withKey((force) => hubLiteMgmtKey(target.deviceId, options, force));
    if (management !== null) answer = management;
  }
  if (answer === null) throw new Error(firstKeyFailure ?? NO_HUB_KEY);
  if (answer.status === 204) return null;
  const text = await answer.text().catch(() => '');
  if (!answer.ok) throw new HubHttpError(answer.status, text, 'hub-lite');
  return parseJson(text) ?? null;
}

/** One call of the agent's hub routes: the JSON answer (null for 204); a refusal is a HubHttpError. */
export async function hubLiteDoorCall(
  target: HubLiteTarget | null,
  path: string,
  request: DoorCallRequest = {},
  options: DoorCallOptions = {},
): Promise<unknown> {
  const relay = async () => {
    const answer = await hubDoor().relay(
      {path, ...(request.method ? {method: request.method} : {}), body: request.body, timeoutMs: request.timeoutMs},
      options,
    );
    return answer.body;
  };
  if (target === null || !isNativeBuild) {
    if (options.lanOnly) throw new Error(noAnswerText('this build cannot reach the router'));
    return relay();
  }
  try {
    return await agentCall(target, path, request, options);
  } catch (reason) {
    if (reason instanceof HubHttpError || options.lanOnly) throw reason;
    return relay();
  }
}
