// The one client for the vessel's Shelly Gen2 devices on the LAN: a JSON-RPC call over plain
// HTTP with the devices' SHA-256 digest authentication (one challenge, one authenticated retry,
// one more when the device answers it with a new challenge marked stale, no nonce kept between
// calls), the rules that classify a device from its own description, and the small device
// operations that set-up, the health check and the panels use.
// The twin of hub/sensors/shelly_rpc.cpp for the sign-in: the same response, tested from
// common/testdata/shelly_digest.json, and the same challenges (the WWW-Authenticate header of the
// empty 401 the devices send over HTTP, else the body's), from common/testdata/shelly_challenges.json.

import {asRecord, isRecord, type JsonRecord} from '../../base/json';
import {secureRandom} from '../../cloud/secure_random';
import {isNativeBuild} from '../../platform/build_flags';
import {friendlyFetchError} from '../../platform/fetch_errors';
import {BROWSER_CANNOT_REACH_LAN, lanFetch} from '../../platform/lan_fetch';

export const DEVICE_LOCKED =
  'This device is locked with a password from an earlier setup. Enter the vessel’s device password (Settings → Vessel → Advanced Vessel Settings), or factory-reset the device (hold its button ~10 s) and add it again.';
export const CHALLENGE_NOT_UNDERSTOOD =
  'Shelly auth challenge not understood (no realm/nonce in body or WWW-Authenticate)';
export const AUTH_FAILED = 'Shelly auth failed (wrong device password?)';
export const RPC_ERROR = 'Shelly RPC error';
export const RPC_AUTH_ERROR = 'Shelly RPC auth error';

export const SHELLY_ROLES = [
  'High Power Sensor',
  'Low Power Sensor',
  'Flood Sensor',
  'Environmental Sensor',
  'Switch',
] as const;
export type ShellyRole = (typeof SHELLY_ROLES)[number];

/** SHA-256 in hex; the hash library loads with the first device that asks for a password. */
export async function sha256Hex(text: string): Promise<string> {
  const [{sha256}, {bytesToHex, utf8ToBytes}] = await Promise.all([
    import('@noble/hashes/sha2.js'),
    import('@noble/hashes/utils.js'),
  ]);
  return bytesToHex(sha256(utf8ToBytes(text)));
}

/** An RPC bound to one device and password. */
export type ShellyCall = (method: string, params?: JsonRecord) => Promise<unknown>;

interface Answer {
  status: number;
  body: unknown;
  challenge: string;
}

async function post(host: string, payload: JsonRecord): Promise<Answer> {
  const url = `http://${host}/rpc`;
  let response: Awaited<ReturnType<typeof lanFetch>>;
  try {
    response = await lanFetch(url, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify(payload),
    });
  } catch (reason) {
    throw new Error(friendlyFetchError(url, reason), {cause: reason});
  }
  let body: unknown = null;
  try {
    body = JSON.parse(await response.text());
  } catch {
    body = null;
  }
  return {status: response.status || 200, body, challenge: response.getHeader('www-authenticate') ?? ''};
}

const errorOf = (body: unknown) => (isRecord(body) && isRecord(body.error) ? body.error : null);
const resultOf = (body: unknown) => (isRecord(body) && 'result' in body ? body.result : body);

export interface ShellyChallenge {
  realm: string;
  /** As the device sent it: a number, or a text (firmware 2.0 sends Base64). */
  nonce: unknown;
  /** The nonce answered had expired: this is a new one to answer with. */
  stale: boolean;
}

const isSpace = (c: string | undefined) => c === ' ' || c === '\t';

/** A Digest challenge's parameters by lower-case name (the first of a repeated name), or null. */
function digestParameters(header: string): Map<string, string> | null {
  let at = 0;
  while (isSpace(header[at])) at++;
  let schemeEnd = at;
  while (schemeEnd < header.length && !isSpace(header[schemeEnd])) schemeEnd++;
  if (schemeEnd === header.length || header.slice(at, schemeEnd).toLowerCase() !== 'digest') return null;
  at = schemeEnd;
  const parameters = new Map<string, string>();
  for (;;) {
    while (isSpace(header[at]) || header[at] === ',') at++;
    if (at >= header.length) return parameters;
    let nameEnd = at;
    while (nameEnd < header.length && !'= \t,"'.includes(header[nameEnd] as string)) nameEnd++;
    if (nameEnd === header.length || nameEnd === at) return null;
    const name = header.slice(at, nameEnd).toLowerCase();
    at = nameEnd;
    while (isSpace(header[at])) at++;
    if (header[at] !== '=') return null;
    at++;
    while (isSpace(header[at])) at++;
    let value = '';
    if (header[at] === '"') {
      at++;
      for (;;) {
        if (at >= header.length) return null;
        const c = header[at++] as string;
        if (c === '"') break;
        if (c === '\\') {
          if (at >= header.length) return null;
          value += header[at++];
        } else {
          value += c;
        }
      }
    } else {
      let end = at;
      while (end < header.length && !' \t,'.includes(header[end] as string)) end++;
      value = header.slice(at, end);
      at = end;
    }
    if (!parameters.has(name)) parameters.set(name, value);
  }
}

/**
 * The challenge of a 401's WWW-Authenticate header: scheme Digest, realm and a non-empty nonce,
 * algorithm SHA-256 when named, stale=true for an expired nonce. A nonce of digits without a
 * leading zero, at most 15 of them, is a number; any other is text.
 */
export function headerChallenge(header: string): ShellyChallenge | null {
  const parameters = digestParameters(header);
  const realm = parameters?.get('realm');
  const nonce = parameters?.get('nonce');
  if (!parameters || realm === undefined || !nonce) return null;
  const algorithm = parameters.get('algorithm');
  if (algorithm !== undefined && algorithm.toUpperCase() !== 'SHA-256') return null;
  return {
    realm,
    nonce: /^(0|[1-9]\d{0,14})$/.test(nonce) ? Number(nonce) : nonce,
    stale: parameters.get('stale')?.toLowerCase() === 'true',
  };
}

function messageChallenge(holder: unknown): ShellyChallenge | null {
  if (!isRecord(holder) || typeof holder.message !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(holder.message);
    if (isRecord(parsed) && typeof parsed.realm === 'string' && parsed.nonce !== undefined) {
      return {realm: parsed.realm, nonce: parsed.nonce, stale: false};
    }
  } catch {
    // Not a JSON challenge.
  }
  return null;
}

/** A 401's challenge: the header's when it holds one, else the body's top-level message or error.message. */
export function readChallenge(body: unknown, header: string): ShellyChallenge | null {
  return headerChallenge(header) ?? messageChallenge(body) ?? messageChallenge(errorOf(body));
}

function cnonce(): number {
  const [b0, b1, b2, b3] = secureRandom.randomBytes(4) as unknown as [number, number, number, number];
  return b0 * 16777216 + b1 * 65536 + b2 * 256 + b3;
}

export async function digestAuth(realm: string, nonce: unknown, password: string, clientNonce: number = cnonce()) {
  const ha1 = await sha256Hex(`admin:${realm}:${password}`);
  const ha2 = await sha256Hex('dummy_method:dummy_uri');
  const response = await sha256Hex(`${ha1}:${String(nonce)}:1:${clientNonce}:auth:${ha2}`);
  return {realm, username: 'admin', nonce, cnonce: clientNonce, response, algorithm: 'SHA-256'};
}

export async function shellyRpc(
  host: string,
  method: string,
  params: JsonRecord = {},
  password?: string | null,
): Promise<unknown> {
  if (!isNativeBuild) throw new Error(BROWSER_CANNOT_REACH_LAN);
  const first = await post(host, {id: 1, method, params});
  const asked = first.status === 401 || errorOf(first.body)?.code === 401;
  if (!asked) {
    const error = errorOf(first.body);
    if (error) throw new Error(typeof error.message === 'string' && error.message ? error.message : RPC_ERROR);
    return resultOf(first.body);
  }
  if (!password) throw new Error(DEVICE_LOCKED);
  let challenge = readChallenge(first.body, first.challenge);
  if (!challenge) throw new Error(CHALLENGE_NOT_UNDERSTOOD);
  for (let answeredStale = false; ; answeredStale = true) {
    const auth = await digestAuth(challenge.realm, challenge.nonce, password);
    const next = await post(host, {id: 2, method, params, auth});
    if (next.status !== 401) {
      const error = errorOf(next.body);
      if (error) throw new Error(typeof error.message === 'string' && error.message ? error.message : RPC_AUTH_ERROR);
      return resultOf(next.body);
    }
    // A nonce that expired meanwhile comes back with a new one marked stale, answered once more.
    challenge = readChallenge(next.body, next.challenge);
    if (answeredStale || !challenge?.stale) throw new Error(AUTH_FAILED);
  }
}

/** An RPC function bound to a host and password. */
export const bindRpc =
  (host: string, password?: string | null): ShellyCall =>
  (method, params = {}) =>
    shellyRpc(host, method, params, password);

// ---- classifying a device ----

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function shellyDeviceRole(info: unknown): ShellyRole | null {
  const record = asRecord(info) ?? {};
  const all = [text(record.app), text(record.model), text(record.id)].join(' ').toLowerCase();
  if (all.includes('flood')) return 'Flood Sensor';
  if (/htg\d|plusht|shellyht|h&t/.test(all)) return 'Environmental Sensor';
  if (all.includes('uni')) return 'Low Power Sensor';
  if (['plus1pm', 'plus2pm', 'plus1', 'plus2', 'shelly1pm', 'shelly2pm'].some((w) => all.includes(w))) return 'Switch';
  if (all.includes('em') || all.includes('pm')) return 'High Power Sensor';
  return null;
}

export function deviceLocalHost(device: JsonRecord): string {
  const ip = text(device.localIp).trim();
  if (ip) return ip;
  const id = text(device.shellyDeviceId);
  return id.toLowerCase().includes('shelly') ? `${id.toLowerCase()}.local` : '';
}

export function voltmeterId(status: unknown): number | null {
  for (const key of Object.keys(asRecord(status) ?? {})) {
    const match = /^voltmeter:(\d+)$/.exec(key);
    if (match) return Number(match[1]);
  }
  return null;
}

// ---- device operations ----

/**
 * The device's own description, signed in. The description is open to anyone, so a locked device
 * (auth_en) is asked once more for what it guards: a missing or wrong password fails here as it
 * would on any other call.
 */
export async function signedInDeviceInfo(rpc: ShellyCall): Promise<unknown> {
  const info = await rpc('Shelly.GetDeviceInfo', {});
  if (asRecord(info)?.auth_en === true) await rpc('Shelly.GetStatus', {});
  return info;
}

const ignore = async (work: () => Promise<unknown>) => {
  try {
    await work();
  } catch {
    // Best effort: the health check finds what is left.
  }
};

export async function disableBluetooth(rpc: ShellyCall): Promise<void> {
  const answer = await rpc('BLE.SetConfig', {config: {enable: false, rpc: {enable: false}}});
  if (asRecord(answer)?.restart_required === true) await ignore(() => rpc('Shelly.Reboot', {}));
}

export async function setDisplayUnit(rpc: ShellyCall, unit: string): Promise<void> {
  await rpc('HT_UI.SetConfig', {config: {temperature_unit: unit === 'f' ? 'F' : 'C'}});
}

function idFromKeys(value: unknown): number | null {
  for (const key of Object.keys(asRecord(value) ?? {})) {
    const match = /voltmeter:(\d+)/.exec(key);
    if (match) return Number(match[1]);
  }
  return null;
}

/** Makes sure the Plus Uni's voltmeter peripheral exists; a reboot activates a new one. */
export async function ensureVoltmeter(
  rpc: ShellyCall,
  {reboot = true}: {reboot?: boolean} = {},
): Promise<{id: number | null; rebooted: boolean}> {
  try {
    const status = await rpc('Shelly.GetStatus', {});
    const id = idFromKeys(status);
    if (id !== null) return {id, rebooted: false};
  } catch {
    // Read the peripherals instead.
  }
  let id: number | null = null;
  try {
    const peripherals = asRecord(await rpc('SensorAddon.GetPeripherals', {}));
    id = idFromKeys(peripherals?.voltmeter) ?? idFromKeys(peripherals);
  } catch {
    // Add one.
  }
  if (id === null) {
    const added = await rpc('SensorAddon.AddPeripheral', {type: 'voltmeter'});
    id = idFromKeys(added) ?? idFromKeys(asRecord(added)?.voltmeter);
  }
  if (id !== null && reboot) {
    await ignore(() => rpc('Shelly.Reboot', {}));
    return {id, rebooted: true};
  }
  return {id, rebooted: false};
}

export async function checkFirmware(rpc: ShellyCall): Promise<{version?: string; updateVersion?: string}> {
  const result: {version?: string; updateVersion?: string} = {};
  try {
    const ver = asRecord(await rpc('Shelly.GetDeviceInfo', {}))?.ver;
    if (typeof ver === 'string') result.version = ver;
  } catch {
    // Unknown version.
  }
  try {
    const stable = asRecord(asRecord(await rpc('Shelly.CheckForUpdate', {}))?.stable)?.version;
    if (typeof stable === 'string' && stable && stable !== result.version) result.updateVersion = stable;
  } catch {
    // No update known.
  }
  return result;
}

export async function startFirmwareUpdate(rpc: ShellyCall): Promise<void> {
  await rpc('Shelly.Update', {stage: 'stable'});
}

/** The device's switch channel: its `switchChannel` when a whole number 0..7, else 0. */
export function switchChannel(device: JsonRecord): number {
  const channel = device.switchChannel;
  return typeof channel === 'number' && Number.isInteger(channel) && channel >= 0 && channel <= 7 ? channel : 0;
}

export async function setSwitch(rpc: ShellyCall, channel: number, on: boolean): Promise<void> {
  await rpc('Switch.Set', {id: channel, on});
}

export async function setVoltageOffset(rpc: ShellyCall, id: number, offset: number): Promise<void> {
  const xvoltage = offset === 0 ? {expr: null, unit: null} : {expr: `x + (${offset})`, unit: 'V'};
  await rpc('Voltmeter.SetConfig', {id, config: {xvoltage}});
}

/** Locks the device with a new password, signing in with the current one. */
export async function setDeviceAuth(
  host: string,
  realm: string,
  password: string,
  currentPassword?: string | null,
): Promise<void> {
  await shellyRpc(
    host,
    'Shelly.SetAuth',
    {user: 'admin', realm, ha1: await sha256Hex(`admin:${realm}:${password}`)},
    currentPassword,
  );
}

/** Asks the device to reset itself; never reports failure. */
export async function factoryReset(host: string): Promise<void> {
  try {
    await lanFetch(`http://${host}/rpc/Shelly.FactoryReset`);
  } catch {
    // The device reboots into its factory state, or it was not there: either way nothing to say.
  }
}

export const IDENTIFY_TIMEOUT_MS = 1200;

/** Whether the device at `host` names itself `deviceId` in its unauthenticated identity (GET /shelly). */
export async function identifyShelly(
  host: string,
  deviceId: string,
  timeoutMs = IDENTIFY_TIMEOUT_MS,
): Promise<boolean> {
  if (!isNativeBuild) return false;
  try {
    const response = await lanFetch(`http://${host}/shelly`, {timeoutMs});
    const id = asRecord(JSON.parse(await response.text())).id;
    return typeof id === 'string' && id.toLowerCase() === deviceId.toLowerCase();
  } catch {
    return false;
  }
}
