// The agent's management door, /cgi-bin/mgmt on the router, opened with the management key: its
// status, its commands (else the cloud's queue for when the router is out of reach) and the
// firewall lockdown. A door that cannot be reached, or whose agent has not collected its key yet,
// gives nothing, so that callers fall back; a refusal keeps its sentence.

import {messageOf} from '../../base/errors';
import {asRecord, isRecord, type JsonRecord, parseJson} from '../../base/json';
import {isNativeBuild} from '../../platform/build_flags';
import {lanFetch} from '../../platform/lan_fetch';
import type {LanResponse} from '../../platform/lan_response';
import {callCloud, cloudErrorOf, idTokenOf, type RouterCloudOptions, vesselOf} from '../cloud_calls';
import {agentKeyHeader} from './agent_auth';
import {AGENT_HUB_ROUTES, AGENT_MGMT_PATH, CLOUD_COMMAND_PATH} from './agent_paths';
import {hubLitePort} from './agent_port';
import {hubLiteMgmtKey} from './mgmt_key';

const DOOR_TIMEOUT_MS = 5000;

/** The router as the door needs it. */
export interface AgentDevice {
  id?: string;
  netHost?: string;
  netAgentEnrolled?: boolean;
}

export const DOOR_TEXTS = {
  unknownKey:
    'This router did not recognise the app’s management key. If it was set up moments ago, give it a few minutes to sync with the cloud.',
  tooOld: `This router’s hub-lite does not offer that — it is running an older version (0.14.3 added this door, 0.15.0 the ${AGENT_HUB_ROUTES} routes).`,
  keyNotCollected: 'This router has not collected its management key from the cloud yet.',
  refused: (detail: string, status: number) => `The router refused: ${detail} (HTTP ${status})`,
  refusedBare: (status: number) => `The router refused the request (HTTP ${status}).`,
  unreachableNotEnrolled: 'This router is not reporting to the cloud, and it could not be reached on this network.',
  noVessel: 'No active vessel.',
  signInToSend: 'Sign in to send a command to this router.',
  couldNotSend: 'Could not send that to the router.',
} as const;

/** The detail of a door's answer: its `error` text when JSON, else the body, trimmed and cut to 200. */
function detailOf(body: string): string {
  const trimmed = body.trim();
  const error = asRecord(parseJson(trimmed)).error;
  return (typeof error === 'string' ? error : trimmed).slice(0, 200);
}

/** The sentence of a refusal by the door. */
export function hubLiteDoorText(status: number, body: string): string {
  const detail = detailOf(body);
  if (status === 401) return DOOR_TEXTS.unknownKey;
  if (status === 404) return DOOR_TEXTS.tooOld;
  if (status === 503) return detail || DOOR_TEXTS.keyNotCollected;
  return detail ? DOOR_TEXTS.refused(detail, status) : DOOR_TEXTS.refusedBare(status);
}

export interface DoorRequest {
  method?: string;
  body?: string;
}

/** One call of the management door: its JSON answer, or null when the door gave nothing. */
export async function hubLiteDoor(
  device: AgentDevice,
  query: string,
  request: DoorRequest = {},
  options: RouterCloudOptions = {},
): Promise<JsonRecord | null> {
  const host = device.netHost?.trim();
  if (!isNativeBuild || !host || !device.id) return null;
  const deviceId = device.id;
  let key: string;
  try {
    key = await hubLiteMgmtKey(deviceId, options);
  } catch {
    return null;
  }
  const url = `http://${host}:${await hubLitePort(host)}${AGENT_MGMT_PATH}?${query}`;
  const send = async (bearer: string): Promise<LanResponse | null> => {
    const headers = agentKeyHeader(bearer);
    if (request.body !== undefined) headers['Content-Type'] = 'text/plain';
    try {
      return await lanFetch(url, {
        method: request.method ?? 'GET',
        headers,
        ...(request.body === undefined ? {} : {body: request.body}),
        timeoutMs: DOOR_TIMEOUT_MS,
      });
    } catch {
      return null;
    }
  };
  let answer = await send(key);
  if (answer?.status === 401) {
    let fresh: string | null = null;
    try {
      fresh = await hubLiteMgmtKey(deviceId, options, true);
    } catch {
      // No fresh key: the refusal stands.
    }
    if (fresh) answer = await send(fresh);
  }
  if (answer === null || answer.status === 503) return null;
  const text = await answer.text().catch(() => '');
  if (!answer.ok) throw new Error(hubLiteDoorText(answer.status, text));
  const parsed = parseJson(text);
  return isRecord(parsed) ? parsed : {};
}

/** The agent's status, or null. */
export async function hubLiteStatus(device: AgentDevice, options: RouterCloudOptions = {}): Promise<JsonRecord | null> {
  try {
    return await hubLiteDoor(device, 'action=status', {}, options);
  } catch {
    return null;
  }
}

export type CommandResult =
  | {ok: true; door: 'lan'}
  | {ok: true; door: 'cloud'; pending?: number}
  | {ok: false; door: 'lan' | 'cloud' | 'none'; error: string};

/** Queues a command in the cloud for the router's next check-in. */
export async function queueHubLiteCommand(
  deviceId: string,
  cmd: string,
  options: RouterCloudOptions = {},
): Promise<CommandResult> {
  const vid = vesselOf(options);
  if (vid === null) return {ok: false, door: 'cloud', error: DOOR_TEXTS.noVessel};
  const token = await idTokenOf(options);
  if (!token) return {ok: false, door: 'cloud', error: DOOR_TEXTS.signInToSend};
  try {
    const reply = await callCloud(CLOUD_COMMAND_PATH, {method: 'POST', body: {vid, deviceId, cmd}, token}, options);
    if (!reply.ok) return {ok: false, door: 'cloud', error: cloudErrorOf(reply)};
    const pending = asRecord(reply.body).pending;
    return typeof pending === 'number' ? {ok: true, door: 'cloud', pending} : {ok: true, door: 'cloud'};
  } catch (reason) {
    return {ok: false, door: 'cloud', error: messageOf(reason, DOOR_TEXTS.couldNotSend)};
  }
}

/** A command through the LAN door when the router answers, else the cloud's queue. */
export async function sendHubLiteCommand(
  device: AgentDevice,
  cmd: string,
  options: RouterCloudOptions = {},
): Promise<CommandResult> {
  try {
    const answer = await hubLiteDoor(
      device,
      `action=command&cmd=${encodeURIComponent(cmd)}`,
      {method: 'POST'},
      options,
    );
    if (answer !== null) return {ok: true, door: 'lan'};
  } catch (reason) {
    return {ok: false, door: 'lan', error: messageOf(reason, DOOR_TEXTS.couldNotSend)};
  }
  if (device.netAgentEnrolled !== true || !device.id) {
    return {ok: false, door: 'none', error: DOOR_TEXTS.unreachableNotEnrolled};
  }
  return queueHubLiteCommand(device.id, cmd, options);
}

/** The sentence shown after a command. */
export function hubLiteCommandResultText(result: CommandResult, label: string): string {
  const what = label.toLowerCase();
  if (result.ok && result.door === 'lan') return `Done — ${what} ran on the router just now.`;
  if (result.ok) return `Queued — ${what} will run when the router next checks in (usually within a few minutes).`;
  return result.error || DOOR_TEXTS.couldNotSend;
}

const rawOf = (answer: JsonRecord | null): string | null =>
  answer !== null && typeof answer.raw === 'string' && answer.raw !== '' ? answer.raw : null;

/** The router's firewall listing through the agent, or null when the door gave nothing. */
export async function readLockdownViaDoor(
  device: AgentDevice,
  options: RouterCloudOptions = {},
): Promise<string | null> {
  return rawOf(await hubLiteDoor(device, 'action=lockdown', {}, options));
}

/** Applies a lockdown plan through the agent; the listing it answers, or null. */
export async function applyLockdownViaDoor(
  device: AgentDevice,
  plan: {catchAll: boolean; allowMacs: readonly string[]},
  options: RouterCloudOptions = {},
): Promise<string | null> {
  const answer = await hubLiteDoor(
    device,
    `action=lockdown&catch=${plan.catchAll ? 1 : 0}`,
    {method: 'POST', body: plan.allowMacs.join('\n')},
    options,
  );
  return rawOf(answer);
}
