// The Peplink / Pepwave driver, read-only on the LAN: a session cookie from the router's sign-in,
// then its status API for identity, WAN, cellular modem and GPS.
// The twin of hub/routers/peplink.cpp for the sign-in: the same answers accepted and refused,
// tested from common/testdata/peplink_sign_in.json.

import {asRecord, isRecord, type JsonRecord, parseJson} from '../../base/json';
import {isNativeBuild} from '../../platform/build_flags';
import {BROWSER_CANNOT_REACH_LAN, lanFetch} from '../../platform/lan_fetch';
import {reportedAccuracy} from '../../vessel/location';
import {
  capabilities,
  type DriverDevice,
  isPlausibleFix,
  type ModemStatus,
  numberOf,
  ownConnection,
  portOf,
  type RouterConnection,
  type RouterDriver,
  routerBaseUrl,
  type SimState,
  textOf,
} from './driver';

export const PEPLINK_TEXTS = {
  notJson: 'The router did not answer with JSON.',
  refused: 'The router refused the request.',
  unexpected: 'Unexpected response from the router.',
  signInFailed: (text: string) => `Router sign-in failed: ${text}`,
  noProbe: 'Router responded, but its model/firmware could not be read.',
  noWan: 'Router reachable, but no WAN status was returned.',
  noModem: 'This Peplink model reports no cellular modem.',
  noFix: 'Router reachable, but no GPS fix reported — some models (e.g. Balance One) have no GPS hardware at all.',
} as const;

interface PeplinkConnection extends RouterConnection {
  vendor: 'peplink';
  base: string;
  cookie: string | null;
}

/** "https://{host}[:{port}]", port 443 unless given, http only for port 80. */
export const peplinkBaseUrl = (host: string | undefined, port?: number | null) => routerBaseUrl(host, port, 'https');

/** The answer when its `stat` is "ok"; else the sentence of its refusal. */
function checked(answer: unknown): JsonRecord {
  if (!isRecord(answer)) throw new Error(PEPLINK_TEXTS.notJson);
  if (answer.stat === 'fail') {
    throw new Error(
      typeof answer.message === 'string' && answer.message !== '' ? answer.message : PEPLINK_TEXTS.refused,
    );
  }
  if (answer.stat !== 'ok') throw new Error(PEPLINK_TEXTS.unexpected);
  return answer;
}

async function get(c: PeplinkConnection, path: string): Promise<JsonRecord> {
  if (!isNativeBuild) throw new Error(BROWSER_CANNOT_REACH_LAN);
  const headers: Record<string, string> = c.cookie ? {Cookie: c.cookie} : {};
  const response = await lanFetch(`${c.base}${path}`, {headers});
  return checked(parseJson(await response.text()));
}

const own = (connection: RouterConnection) => ownConnection<PeplinkConnection>(connection, 'peplink');

/** The connection members of a WAN status answer (all but `order`). */
function wanMembers(answer: JsonRecord): JsonRecord[] {
  const source = isRecord(answer.response) ? answer.response : answer;
  return Object.entries(source)
    .filter(([name, value]) => name !== 'order' && name !== 'stat' && isRecord(value))
    .map(([, value]) => value as JsonRecord);
}

function isUp(member: JsonRecord): boolean {
  return member.statusLed === 'green' || (textOf(member.message)?.toLowerCase().startsWith('connected') ?? false);
}

function peplinkSim(text: string | undefined): SimState {
  const value = (text ?? '').toLowerCase();
  if (value === 'sim card is ready' || value === 'ready') return 'ok';
  if (value === 'no sim card detected' || value === 'no sim') return 'missing';
  if (value === 'sim card is locked' || value === 'locked') return 'locked';
  return 'unknown';
}

export const peplinkDriver: RouterDriver = {
  meta: {
    vendor: 'peplink',
    label: 'Peplink / Pepwave router',
    icon: '📡',
    blurb: 'Peplink Balance and Pepwave MAX routers, managed on your LAN.',
    defaultPort: 443,
    needsCreds: true,
    transport: 'lan',
  },
  caps: capabilities(['gps', 'modemStatus', 'wanStatus']),

  async login(device: DriverDevice, credentials) {
    if (!isNativeBuild) throw new Error(BROWSER_CANNOT_REACH_LAN);
    const base = peplinkBaseUrl(device.netHost, portOf(device));
    const response = await lanFetch(`${base}/api/login`, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({username: credentials.username || 'admin', password: credentials.password}),
    });
    try {
      checked(parseJson(await response.text()));
    } catch (reason) {
      throw new Error(PEPLINK_TEXTS.signInFailed(reason instanceof Error ? reason.message : String(reason)));
    }
    const setCookie = response.getHeader('set-cookie');
    const cookie = setCookie ? (setCookie.split(';')[0] as string).trim() : null;
    return {vendor: 'peplink', base, cookie} satisfies PeplinkConnection;
  },

  async probe(connection) {
    const answer = await get(own(connection), '/api/status.system.info');
    const info = isRecord(answer.response) ? answer.response : answer;
    const model = textOf(info.productName) ?? textOf(info.model);
    const firmware = textOf(info.firmwareVersion) ?? textOf(info.firmware);
    const mac = textOf(info.mac);
    if (!model && !firmware && !mac) throw new Error(PEPLINK_TEXTS.noProbe);
    return Object.fromEntries(Object.entries({model, firmware, mac}).filter(([, v]) => v));
  },

  async readWan(connection) {
    const members = wanMembers(await get(own(connection), '/api/status.wan.connection'));
    if (members.length === 0) throw new Error(PEPLINK_TEXTS.noWan);
    const up = members.find(isUp);
    if (!up) return {wan: 'none', up: false};
    const type = (textOf(up.type) ?? '').toLowerCase();
    const wan =
      type.includes('cellular') || type.includes('modem') ? 'lte' : type.includes('wifi') ? 'repeater' : 'wired';
    const ip = textOf(up.ip);
    return ip ? {wan, up: true, ip} : {wan, up: true};
  },

  async readModem(connection) {
    const members = wanMembers(await get(own(connection), '/api/status.wan.connection'));
    const member = members.find((m) => isRecord(m.cellular));
    if (!member) throw new Error(PEPLINK_TEXTS.noModem);
    const cellular = asRecord(member.cellular);
    const signal = isRecord(cellular.signal)
      ? cellular.signal
      : isRecord(cellular.signalLevel)
        ? cellular.signalLevel
        : cellular;
    const status: ModemStatus = {
      sim: peplinkSim(textOf(cellular.simStatus) ?? textOf(cellular.sim)),
      connected: isUp(member),
    };
    const carrier = textOf(cellular.carrier) ?? textOf(cellular.operator);
    if (carrier) status.carrier = carrier;
    const mode = textOf(cellular.dataTechnology) ?? textOf(cellular.network);
    if (mode) status.mode = mode;
    for (const name of ['rssi', 'rsrp', 'rsrq', 'sinr'] as const) {
      const value = numberOf(signal[name] ?? cellular[name]);
      if (value !== undefined) status[name] = value;
    }
    const ip = textOf(member.ip);
    if (ip) status.ip = ip;
    return status;
  },

  async readGps(connection) {
    const answer = await get(own(connection), '/api/info.location');
    const response = asRecord(answer.response);
    const location = [response.location, answer.response, answer.location, answer].find(isRecord) ?? {};
    const lat = numberOf(location.latitude ?? location.lat);
    const lon = numberOf(location.longitude ?? location.lon ?? location.lng);
    if (!isPlausibleFix(lat, lon)) throw new Error(PEPLINK_TEXTS.noFix);
    return {lat: lat as number, lon: lon as number, ...reportedAccuracy(location.accuracy)};
  },
};
