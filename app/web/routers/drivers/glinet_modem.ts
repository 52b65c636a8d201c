// The GL.iNet router's cellular modem: its bus and AT port (read once and kept in the session), its
// status, the APN it dials, auto-connect and restart, and its GPS through the AT port.

import {asRecord, isRecord, type JsonRecord} from '../../base/json';
import {defined, type ModemStatus, numberOf, type RouterDriver, recordsIn, type SimState, textOf} from './driver';
import {call, type GlinetConnection, LONG_MS, own} from './glinet_connection';
import {type AtCommand, GPS_TEXTS, readModemGps, readModemGpsHealth} from './glinet_gps';
import {GlinetRpcError, glinetSession} from './glinet_rpc';

export const GLINET_MODEM_TEXTS = {
  noModem: 'Router reachable, but no cellular modem was found on it.',
  noModemStatus: 'Router reachable, but no modem status was returned.',
  noApn: 'Router reachable, but its APN configuration could not be read.',
} as const;

/** The modem's bus and AT port, read once and kept in the session. */
export async function modemInfo(c: GlinetConnection): Promise<{bus: string; atPort?: string}> {
  const session = await glinetSession(c.base, c.password);
  if (session.bus !== undefined) {
    return session.atPort === undefined ? {bus: session.bus} : {bus: session.bus, atPort: session.atPort};
  }
  const modems = recordsIn(await call(c, 'modem', 'get_info'), 'modems');
  const modem = modems.find((m) => m.type === 0) ?? modems[0];
  const bus = textOf(modem?.bus);
  if (bus === undefined || bus === '') throw new Error(GLINET_MODEM_TEXTS.noModem);
  const atPort = textOf(modem?.at_port);
  // The session may have been replaced while the call signed in again: keep it on the current one.
  const current = await glinetSession(c.base, c.password);
  current.bus = bus;
  if (atPort !== undefined && atPort !== '') current.atPort = atPort;
  return current.atPort === undefined ? {bus} : {bus, atPort: current.atPort};
}

/** The status of the session's modem, else of the first the router lists. */
export async function modemStatusOf(c: GlinetConnection): Promise<JsonRecord | undefined> {
  const modems = recordsIn(await call(c, 'modem', 'get_status'), 'modems');
  const bus = (await glinetSession(c.base, c.password)).bus;
  return modems.find((m) => bus !== undefined && m.bus === bus) ?? modems[0];
}

/** One AT command to the modem: its response text. */
export async function modemAt(c: GlinetConnection): Promise<AtCommand> {
  const {bus, atPort} = await modemInfo(c);
  if (atPort === undefined) throw new Error(GPS_TEXTS.noAtPort);
  return async (command) =>
    textOf(asRecord(await call(c, 'modem', 'send_at_command', {bus, port: atPort, command}, 15000)).response) ?? '';
}

function simState(simcard: unknown): SimState {
  if (!isRecord(simcard)) return 'missing';
  const status = numberOf(simcard.status);
  if (status === 0) return 'ok';
  if (status === 1) return 'unregistered';
  if (status === 2) return 'locked';
  return 'unknown';
}

const MODES: Record<number, string> = {2: '2G', 3: '3G', 4: 'LTE', 41: 'LTE+', 5: 'NR5G'};

function modemReading(modem: JsonRecord): ModemStatus {
  const signal = asRecord(modem.signal);
  const network = asRecord(modem.network);
  const mode = numberOf(signal.mode);
  const status: ModemStatus = {sim: simState(modem.simcard), connected: numberOf(network.status) === 0};
  const carrier = textOf(modem.carrier) ?? textOf(asRecord(modem.simcard).carrier);
  if (carrier !== undefined) status.carrier = carrier;
  if (mode !== undefined) status.mode = MODES[mode] ?? String(mode);
  for (const name of ['rssi', 'rsrp', 'rsrq', 'sinr'] as const) {
    const value = numberOf(signal[name] ?? modem[name]);
    if (value !== undefined) status[name] = value;
  }
  const ip = textOf(asRecord(network.ipv4).ip);
  if (ip !== undefined && ip !== '') status.ip = ip;
  const tx = numberOf(network.tx);
  const rx = numberOf(network.rx);
  if (tx !== undefined) status.txBytes = tx;
  if (rx !== undefined) status.rxBytes = rx;
  return status;
}

const AUTHS = ['NONE', 'PAP', 'CHAP', 'PAP/CHAP'] as const;

export const glinetModem: Pick<
  RouterDriver,
  'readModem' | 'readApn' | 'writeApn' | 'autoConnectModem' | 'rebootModem' | 'readGps' | 'readGpsHealth'
> = {
  async readModem(connection) {
    const c = own(connection);
    await modemInfo(c);
    const modem = await modemStatusOf(c);
    if (!modem) throw new Error(GLINET_MODEM_TEXTS.noModemStatus);
    return modemReading(modem);
  },

  async readApn(connection) {
    const c = own(connection);
    const {bus} = await modemInfo(c);
    let result: unknown;
    try {
      result = await call(c, 'modem', 'get_config', {bus});
    } catch (reason) {
      if (reason instanceof GlinetRpcError) throw new Error(GLINET_MODEM_TEXTS.noApn);
      throw reason;
    }
    if (!isRecord(result)) throw new Error(GLINET_MODEM_TEXTS.noApn);
    const config = isRecord(result.config) ? result.config : result;
    const auth = textOf(config.auth)?.toUpperCase();
    return defined({
      apn: textOf(config.apn),
      protocol: textOf(config.protocol),
      auth: AUTHS.find((a) => a === auth),
      username: textOf(config.username),
      password: textOf(config.password),
      service: textOf(config.service),
      dialNumber: textOf(config.dial_number),
      ttl: textOf(config.ttl) ?? numberOf(config.ttl),
      pinCode: textOf(config.pin_code),
    });
  },

  async writeApn(connection, apn) {
    const c = own(connection);
    const {bus} = await modemInfo(c);
    const config = defined({
      apn: apn.apn,
      protocol: apn.protocol,
      auth: apn.auth,
      username: apn.username,
      password: apn.password,
      service: apn.service,
      dial_number: apn.dialNumber,
      ttl: apn.ttl,
      pin_code: apn.pinCode,
    });
    await call(c, 'modem', 'set_connect', {bus, config}, LONG_MS);
  },

  async autoConnectModem(connection) {
    const c = own(connection);
    const {bus} = await modemInfo(c);
    await call(c, 'modem', 'set_auto_connect', {bus}, LONG_MS);
  },

  async rebootModem(connection) {
    const c = own(connection);
    const {bus} = await modemInfo(c);
    await call(c, 'modem', 'reboot_modem', {bus}, LONG_MS);
  },

  async readGps(connection) {
    return readModemGps(await modemAt(own(connection)));
  },

  async readGpsHealth(connection) {
    return readModemGpsHealth(await modemAt(own(connection)));
  },
};
