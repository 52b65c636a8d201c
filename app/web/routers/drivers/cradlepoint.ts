// The Cradlepoint driver (NCOS), read-only on the LAN: HTTP Basic sign-in on every request, and the
// status tree for identity, WAN devices, the cellular modem's diagnostics and GPS.
// The twin of hub/position/router_position.cpp for the GPS payload: the same payloads give the same
// position, tested from common/testdata/cradlepoint_position.json.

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

export const CRADLEPOINT_TEXTS = {
  signInRejected: 'The router rejected the sign-in — check the admin password.',
  notJson: 'The router did not answer with JSON.',
  refused: 'The router refused the request.',
  unexpected: 'Unexpected response from the router.',
  noWan: 'Router reachable, but no WAN status was returned.',
  noModem: 'This Cradlepoint reports no cellular modem.',
  noFix:
    'Router reachable, but no GPS fix reported — check the antenna and that GPS is enabled in NCOS (System → Administration → GPS).',
  noProbe: 'Router responded, but its model/firmware could not be read.',
} as const;

interface CradlepointConnection extends RouterConnection {
  vendor: 'cradlepoint';
  base: string;
  authorization: string;
}

/** "http://{host}[:{port}]", port 80 unless given (the form proposes 443), https only for 443. */
export const cradlepointBaseUrl = (host: string | undefined, port?: number | null) => routerBaseUrl(host, port, 'http');

function basic(username: string, password: string): string {
  const bytes = new TextEncoder().encode(`${username}:${password}`);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return `Basic ${btoa(binary)}`;
}

/** An answer whose `success` is true, or that carries `data`. */
async function answerOf(c: CradlepointConnection, path: string): Promise<JsonRecord> {
  if (!isNativeBuild) throw new Error(BROWSER_CANNOT_REACH_LAN);
  const response = await lanFetch(`${c.base}${path}`, {headers: {Authorization: c.authorization}});
  if (response.status === 401) throw new Error(CRADLEPOINT_TEXTS.signInRejected);
  const answer = parseJson(await response.text());
  if (!isRecord(answer)) throw new Error(CRADLEPOINT_TEXTS.notJson);
  if (answer.success === false) {
    const reason = textOf(answer.reason) || textOf(answer.data);
    throw new Error(reason || CRADLEPOINT_TEXTS.refused);
  }
  if (answer.success !== true && answer.data === undefined) throw new Error(CRADLEPOINT_TEXTS.unexpected);
  return answer;
}

const get = async (c: CradlepointConnection, path: string): Promise<unknown> => (await answerOf(c, path)).data;

const own = (connection: RouterConnection) => ownConnection<CradlepointConnection>(connection, 'cradlepoint');

async function wanDevices(c: CradlepointConnection): Promise<[string, JsonRecord][]> {
  const data = asRecord(await get(c, '/api/status/wan/devices'));
  return Object.entries(data).filter((entry): entry is [string, JsonRecord] => isRecord(entry[1]));
}

const connected = (device: JsonRecord) => asRecord(device.status).connection_state === 'connected';
const ipOf = (device: JsonRecord) => textOf(asRecord(asRecord(device.status).ipinfo).ip_address);

function cradlepointSim(text: string | undefined): SimState {
  const value = (text ?? '').toLowerCase();
  if (['ready', 'ok'].includes(value)) return 'ok';
  if (['sim absent', 'absent', 'missing', 'nosim'].includes(value)) return 'missing';
  if (['locked', 'pin locked', 'sim locked'].includes(value)) return 'locked';
  return 'unknown';
}

/** A coordinate: a number, or {degree, minute, second}. */
export function coordinate(value: unknown): number | undefined {
  if (!isRecord(value)) return numberOf(value);
  const degree = numberOf(value.degree);
  if (degree === undefined) return undefined;
  const minute = numberOf(value.minute) ?? 0;
  const second = numberOf(value.second) ?? 0;
  const sign = degree < 0 || Object.is(degree, -0) ? -1 : 1;
  return sign * (Math.abs(degree) + Math.abs(minute) / 60 + Math.abs(second) / 3600);
}

export const cradlepointDriver: RouterDriver = {
  meta: {
    vendor: 'cradlepoint',
    label: 'Cradlepoint router',
    icon: '📡',
    blurb: 'Cradlepoint CBA/IBR series (NCOS), managed on your LAN — no NetCloud account needed.',
    defaultPort: 443,
    needsCreds: true,
    transport: 'lan',
  },
  caps: capabilities(['gps', 'modemStatus', 'wanStatus', 'dataUsage']),

  async login(device: DriverDevice, credentials) {
    const connection: CradlepointConnection = {
      vendor: 'cradlepoint',
      base: cradlepointBaseUrl(device.netHost, portOf(device)),
      authorization: basic(credentials.username || 'admin', credentials.password),
    };
    await get(connection, '/api/status/product_info');
    return connection;
  },

  async probe(connection) {
    const c = own(connection);
    const product = await get(c, '/api/status/product_info');
    let fw: unknown;
    try {
      fw = await get(c, '/api/status/fw_info');
    } catch {
      // The firmware is optional in the reading.
    }
    const model = isRecord(product) ? textOf(product.product_name) : textOf(product);
    const mac = isRecord(product) ? textOf(product.mac0) : undefined;
    let firmware: string | undefined;
    if (isRecord(fw)) {
      const parts = [fw.major_version, fw.minor_version, fw.patch_version].map((p) => numberOf(p));
      if (parts.every((p) => p !== undefined)) firmware = parts.join('.');
    } else {
      firmware = textOf(fw);
    }
    if (!model && !firmware && !mac) throw new Error(CRADLEPOINT_TEXTS.noProbe);
    return Object.fromEntries(Object.entries({model, firmware, mac}).filter(([, v]) => v));
  },

  async readWan(connection) {
    const devices = await wanDevices(own(connection));
    if (devices.length === 0) throw new Error(CRADLEPOINT_TEXTS.noWan);
    const found = devices.find(([, device]) => connected(device));
    if (!found) return {wan: 'none', up: false};
    const [name, device] = found;
    const wan = name.startsWith('mdm') ? 'lte' : name.startsWith('wwan') ? 'repeater' : 'wired';
    const ip = ipOf(device);
    return ip ? {wan, up: true, ip} : {wan, up: true};
  },

  async readModem(connection) {
    const modems = (await wanDevices(own(connection))).filter(([, device]) => {
      const diagnostics = asRecord(device.diagnostics);
      return ['CARRID', 'RSRP', 'HOMECARRID', 'MDN'].some((key) => key in diagnostics);
    });
    const found = modems.find(([, device]) => connected(device)) ?? modems[0];
    if (!found) throw new Error(CRADLEPOINT_TEXTS.noModem);
    const device = found[1];
    const d = asRecord(device.diagnostics);
    const status: ModemStatus = {
      sim: cradlepointSim(textOf(d.PIN_STATUS) ?? textOf(d.SIM) ?? textOf(d.SIM_STATUS)),
      connected: connected(device),
    };
    const carrier = textOf(d.CARRID) || textOf(d.HOMECARRID);
    if (carrier) status.carrier = carrier;
    const mode = textOf(d.SERDIS) || textOf(d.MODEMSYSMODE) || textOf(d.SRVC_TYPE);
    if (mode) status.mode = mode;
    const values = {rssi: d.DBM ?? d.RSSI, rsrp: d.RSRP, rsrq: d.RSRQ, sinr: d.SINR};
    for (const [name, raw] of Object.entries(values) as [keyof typeof values, unknown][]) {
      const value = numberOf(raw);
      if (value !== undefined) status[name] = value;
    }
    const ip = ipOf(device);
    if (ip) status.ip = ip;
    const stats = asRecord(device.stats);
    const tx = numberOf(stats.out);
    const rx = numberOf(stats.in);
    if (tx !== undefined) status.txBytes = tx;
    if (rx !== undefined) status.rxBytes = rx;
    return status;
  },

  async readGps(connection) {
    const answer = await answerOf(own(connection), '/api/status/gps');
    const fix = [asRecord(answer.data).fix, answer.fix, answer.data, answer].find(isRecord) ?? {};
    const lat = coordinate(fix.latitude ?? fix.lat);
    const lon = coordinate(fix.longitude ?? fix.lon ?? fix.lng);
    if (!isPlausibleFix(lat, lon)) throw new Error(CRADLEPOINT_TEXTS.noFix);
    return {lat: lat as number, lon: lon as number, ...reportedAccuracy(fix.accuracy)};
  },
};
