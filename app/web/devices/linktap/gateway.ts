// The LinkTap gateway's local API as this app speaks it: JSON commands posted to "/api.shtml" on the
// gateway's address, answers that may come wrapped in an HTML page, the gateway information read
// for set-up, the search for gateways on this network, and the direct close of one valve. Opening
// never goes to the gateway from here: that is the hub's.

import {messageOf} from '../../base/errors';
import {asList, isRecord, type JsonRecord} from '../../base/json';
import {invokeNative} from '../../platform/bridge';
import {unifiedFetch} from '../../platform/lan_fetch';

export const GATEWAY_INFO_CMD = 16;
export const STOP_CMD = 7;

export interface GatewayInfo {
  host: string;
  gatewayId: string;
  deviceIds: string[];
  deviceNames: string[];
  volUnit: 'gal' | 'L';
}

export interface ValveChoice {
  id: string;
  name: string;
  gatewayId: string;
  host: string;
}

/** Gateways may wrap their JSON in an HTML page: the part from the first "{" to the last "}". */
export function extractJsonFromMaybeHtml(text: string): string {
  if (!text.includes('<html') && !text.includes('<body')) return text;
  const first = text.indexOf('{');
  const last = text.lastIndexOf('}');
  return first >= 0 && last > first ? text.slice(first, last + 1) : text;
}

/** Reads a gateway's answer as a JSON object; null when it is none. */
export function readGatewayAnswer(text: string): JsonRecord | null {
  try {
    const value: unknown = JSON.parse(extractJsonFromMaybeHtml(text));
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

/** Posts one command to the gateway; the answer's text, or null when no 2xx answer came. */
export async function postGateway(host: string, body: JsonRecord): Promise<string | null> {
  try {
    const response = await unifiedFetch(`http://${host}/api.shtml`, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify(body),
    });
    if (!response.ok) return null;
    return await response.text();
  } catch {
    return null;
  }
}

const gatewayIdOf = (answer: JsonRecord | null) => (typeof answer?.gw_id === 'string' ? answer.gw_id.trim() : '');
const texts = (value: unknown) => asList(value).map((entry) => (entry === null ? '' : String(entry)));

export async function readGatewayInfo(address: string): Promise<GatewayInfo | null> {
  const text = await postGateway(address, {cmd: GATEWAY_INFO_CMD});
  let answer = text === null ? null : readGatewayAnswer(text);
  const gatewayId = gatewayIdOf(answer);
  if (!answer || !gatewayId) return null;
  if (!Array.isArray(answer.end_dev)) {
    const second = await postGateway(address, {cmd: GATEWAY_INFO_CMD, gw_id: gatewayId});
    answer = second === null ? null : readGatewayAnswer(second);
    if (!answer) return null;
  }
  const unit = typeof answer.vol_unit === 'string' ? answer.vol_unit : '';
  return {
    host: address,
    gatewayId,
    deviceIds: texts(answer.end_dev).filter((id) => id !== ''),
    deviceNames: texts(answer.dev_name),
    volUnit: unit.toLowerCase().startsWith('gal') ? 'gal' : 'L',
  };
}

/** Every gateway that answers on this network, once each by its id, in the order found. */
export async function discoverGateways(): Promise<GatewayInfo[]> {
  let addresses: string[];
  try {
    addresses = await invokeNative('discover_gateway');
  } catch {
    return [];
  }
  if (!Array.isArray(addresses) || addresses.length === 0) return [];
  const infos = await Promise.all(addresses.map((address) => readGatewayInfo(address)));
  const kept: GatewayInfo[] = [];
  for (const info of infos) {
    if (info && !kept.some((k) => k.gatewayId === info.gatewayId)) kept.push(info);
  }
  return kept;
}

/** The valves of the gateways, each once, with the first gateway that lists it. */
export function valveChoices(gateways: readonly GatewayInfo[]): ValveChoice[] {
  const choices: ValveChoice[] = [];
  for (const gateway of gateways) {
    gateway.deviceIds.forEach((id, at) => {
      if (choices.some((c) => c.id === id)) return;
      const name = gateway.deviceNames[at]?.trim();
      choices.push({id, name: name || id, gatewayId: gateway.gatewayId, host: gateway.host});
    });
  }
  return choices;
}

/** What a nonzero "ret" of the gateway means. */
export function gatewayErrorText(ret: number): string {
  return (
    {
      1: 'Message format error',
      2: 'CMD message not supported',
      3: 'Gateway ID not matched',
      4: 'End device ID error',
      5: 'End device ID not found',
      6: 'Gateway internal error',
      7: 'Conflict with watering plan',
    }[ret] ?? 'unknown gateway error'
  );
}

export const GATEWAY_ANSWER_UNREADABLE = 'the gateway’s answer could not be read';

/**
 * Closes one valve at the gateway. The desktop road answers every post as a success, so only the
 * gateway's own answer ("ret" 0) counts: anything else rejects with the reason.
 */
export async function sendStop(host: string, gatewayId: string, devId: string): Promise<void> {
  let response: Awaited<ReturnType<typeof unifiedFetch>>;
  try {
    response = await unifiedFetch(`http://${host}/api.shtml`, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({cmd: STOP_CMD, gw_id: gatewayId, dev_id: devId}),
    });
  } catch (reason) {
    throw new Error(messageOf(reason, 'the gateway did not answer'));
  }
  if (!response.ok) throw new Error(`Local HTTP Error ${response.status}`);
  const answer = readGatewayAnswer(await response.text().catch(() => ''));
  if (!answer) throw new Error(GATEWAY_ANSWER_UNREADABLE);
  const ret = typeof answer.ret === 'number' ? answer.ret : Number(answer.ret);
  if (answer.ret === undefined || !Number.isFinite(ret)) throw new Error(GATEWAY_ANSWER_UNREADABLE);
  if (ret !== 0) throw new Error(`${gatewayErrorText(ret)} (ret ${ret})`);
}
