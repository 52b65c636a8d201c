// The GL.iNet driver for routers on 4.x firmware: every operation is one JSON-RPC call of the
// router's own modules (glinet_rpc.ts), read into the shared driver records; the GPS goes through
// the modem's AT port (glinet_gps.ts), with the 3.x API as the position source's fallback.

import {asList, asRecord, isRecord, type JsonRecord} from '../../base/json';
import {
  CAPABILITIES,
  capabilities,
  type DriverDevice,
  type FirmwareStatus,
  type GpsFix,
  type LanEntry,
  type ModemStatus,
  numberOf,
  ownConnection,
  portOf,
  type RouterConnection,
  type RouterCredentials,
  type RouterDriver,
  type SimState,
  textOf,
  type UplinkState,
  type WanStatus,
} from './driver';
import {type AtCommand, enableModemGps, GPS_TEXTS, readModemGps, readModemGpsHealth} from './glinet_gps';
import {readLegacyGlinetGps} from './glinet_legacy';
import {
  forgetGlinetSession,
  GLINET_RPC_TEXTS,
  GlinetRpcError,
  GlinetUnavailableError,
  glinetBaseUrl,
  glinetCall,
  glinetSession,
  glinetUnauthenticatedCall,
} from './glinet_rpc';

export const GLINET_TEXTS = {
  noProbe: 'Router responded, but its model/firmware could not be read.',
  noModem: 'Router reachable, but no cellular modem was found on it.',
  noModemStatus: 'Router reachable, but no modem status was returned.',
  noApn: 'Router reachable, but its APN configuration could not be read.',
  noLan: 'Router reachable, but its LAN configuration could not be read.',
} as const;

const LONG_MS = 20000;

export interface GlinetConnection extends RouterConnection {
  vendor: 'glinet';
  base: string;
  password: string;
}

const own = (connection: RouterConnection) => ownConnection<GlinetConnection>(connection, 'glinet');

const call = (c: GlinetConnection, module: string, method: string, params: unknown = {}, timeoutMs?: number) =>
  glinetCall(c.base, c.password, module, method, params, timeoutMs);

/** The first list found: the value itself, or one of the named members. */
function listIn(value: unknown, ...names: string[]): unknown[] {
  if (Array.isArray(value)) return value;
  const record = asRecord(value);
  for (const name of names) if (Array.isArray(record[name])) return record[name] as unknown[];
  return [];
}

const records = (list: unknown[]) => list.filter(isRecord);

/** The modem's bus and AT port, read once and kept in the session. */
async function modemInfo(c: GlinetConnection): Promise<{bus: string; atPort?: string}> {
  const session = await glinetSession(c.base, c.password);
  if (session.bus !== undefined) {
    return session.atPort === undefined ? {bus: session.bus} : {bus: session.bus, atPort: session.atPort};
  }
  const modems = records(listIn(await call(c, 'modem', 'get_info'), 'modems'));
  const modem = modems.find((m) => m.type === 0) ?? modems[0];
  const bus = textOf(modem?.bus);
  if (bus === undefined || bus === '') throw new Error(GLINET_TEXTS.noModem);
  const atPort = textOf(modem?.at_port);
  // The session may have been replaced while the call signed in again: keep it on the current one.
  const current = await glinetSession(c.base, c.password);
  current.bus = bus;
  if (atPort !== undefined && atPort !== '') current.atPort = atPort;
  return current.atPort === undefined ? {bus} : {bus, atPort: current.atPort};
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

async function modemStatusOf(c: GlinetConnection): Promise<JsonRecord | undefined> {
  const modems = records(listIn(await call(c, 'modem', 'get_status'), 'modems'));
  const bus = (await glinetSession(c.base, c.password)).bus;
  return modems.find((m) => bus !== undefined && m.bus === bus) ?? modems[0];
}

const UPLINK_STATES: UplinkState[] = ['idle', 'connecting', 'connected', 'failed'];

function uplinkState(value: unknown): UplinkState {
  const n = numberOf(value);
  return n !== undefined && Number.isInteger(n) && n >= 0 && n < 4 ? (UPLINK_STATES[n] as UplinkState) : 'idle';
}

const settled = async <T>(work: () => Promise<T>): Promise<T | undefined> => {
  try {
    return await work();
  } catch {
    return undefined;
  }
};

const AUTHS = ['NONE', 'PAP', 'CHAP', 'PAP/CHAP'] as const;

const CLIENT_LINKS = ['2g', '5g', 'wired', 'guest2g', 'guest5g'] as const;

const FIRMWARE_STATUS: Record<number, FirmwareStatus> = {
  1: 'downloading',
  2: 'download-failed',
  3: 'downloaded',
  4: 'verified',
  5: 'verify-failed',
  6: 'upgrading',
  7: 'upgrade-failed',
  9: 'untrusted',
};

/** Compares versions by their numeric parts ("4.5.16-0310" < "4.6"); negative when a < b. */
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) =>
    v
      .split(/[.\-_]/)
      .map((p) => Number.parseInt(p, 10))
      .map((n) => (Number.isNaN(n) ? 0 : n));
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

const defined = (entries: Record<string, unknown>): JsonRecord =>
  Object.fromEntries(Object.entries(entries).filter(([, v]) => v !== undefined));

async function at(c: GlinetConnection): Promise<AtCommand> {
  const {bus, atPort} = await modemInfo(c);
  if (atPort === undefined) throw new Error(GPS_TEXTS.noAtPort);
  return async (command) =>
    textOf(asRecord(await call(c, 'modem', 'send_at_command', {bus, port: atPort, command}, 15000)).response) ?? '';
}

export const glinetDriver: RouterDriver = {
  meta: {
    vendor: 'glinet',
    label: 'GL.iNet router',
    icon: '📶',
    blurb: 'GL.iNet Spitz-class cellular routers (GL-X3000 / XE3000 / X750V2), managed on your LAN.',
    defaultPort: 80,
    needsCreds: true,
    transport: 'lan',
  },
  // The one driver that can do everything a router may.
  caps: capabilities(CAPABILITIES),

  async login(device: DriverDevice, credentials: RouterCredentials): Promise<GlinetConnection> {
    const base = glinetBaseUrl(device.netHost, portOf(device));
    await glinetSession(base, credentials.password);
    return {vendor: 'glinet', base, password: credentials.password};
  },

  async probe(connection) {
    const info = asRecord(await call(own(connection), 'system', 'get_info'));
    const hostname = textOf(asRecord(info.board_info).hostname);
    const model = hostname || textOf(info.model)?.toUpperCase();
    const firmware = textOf(info.firmware_version);
    const mac = textOf(info.mac);
    if (!model && !firmware && !mac) throw new Error(GLINET_TEXTS.noProbe);
    return defined({model: model || undefined, firmware, mac});
  },

  async readModem(connection) {
    const c = own(connection);
    await modemInfo(c);
    const modem = await modemStatusOf(c);
    if (!modem) throw new Error(GLINET_TEXTS.noModemStatus);
    return modemReading(modem);
  },

  async readWan(connection) {
    const c = own(connection);
    const [cable, modem, repeater] = await Promise.all([
      settled(() => call(c, 'cable', 'get_status')),
      settled(async () => {
        await settled(() => modemInfo(c));
        return modemStatusOf(c);
      }),
      settled(() => call(c, 'repeater', 'get_status')),
    ]);
    const wired = asRecord(cable);
    if (numberOf(wired.mode) === 0 && numberOf(wired.status) === 1) {
      const ip = textOf(asRecord(wired.ipv4).ip);
      return ip ? {wan: 'wired', up: true, ip} : {wan: 'wired', up: true};
    }
    const station = asRecord(repeater);
    if (uplinkState(station.state) === 'connected') {
      const ip = textOf(asRecord(station.ipv4).ip);
      return ip ? {wan: 'repeater', up: true, ip} : {wan: 'repeater', up: true};
    }
    if (modem && numberOf(asRecord(modem.network).status) === 0) {
      const ip = textOf(asRecord(asRecord(modem.network).ipv4).ip);
      return ip ? {wan: 'lte', up: true, ip} : {wan: 'lte', up: true};
    }
    return {wan: 'none', up: false} satisfies WanStatus;
  },

  async readApn(connection) {
    const c = own(connection);
    const {bus} = await modemInfo(c);
    let result: unknown;
    try {
      result = await call(c, 'modem', 'get_config', {bus});
    } catch (reason) {
      if (reason instanceof GlinetRpcError) throw new Error(GLINET_TEXTS.noApn);
      throw reason;
    }
    if (!isRecord(result)) throw new Error(GLINET_TEXTS.noApn);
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

  async readLan(connection) {
    const list = records(listIn(await call(own(connection), 'lan', 'get_config_list'), 'config_list', 'list'));
    const lan = list.find((entry) => entry.name === 'lan');
    const ip = textOf(lan?.ip);
    const netmask = textOf(lan?.netmask);
    if (!lan || ip === undefined || netmask === undefined) throw new Error(GLINET_TEXTS.noLan);
    return defined({ip, netmask, dhcpStart: textOf(lan.start), dhcpEnd: textOf(lan.end)}) as {
      ip: string;
      netmask: string;
    };
  },

  async writeLan(connection, lan) {
    const c = own(connection);
    await call(
      c,
      'lan',
      'set_config',
      defined({interface: 'lan', ip: lan.ip, netmask: lan.netmask, start: lan.dhcpStart, end: lan.dhcpEnd}),
      LONG_MS,
    );
    // The router moves: the next call signs in afresh.
    forgetGlinetSession(c.base);
  },

  async readLanList(connection) {
    const list = records(listIn(await call(own(connection), 'lan', 'get_config_list'), 'config_list', 'list'));
    const entries: LanEntry[] = [];
    for (const entry of list) {
      const iface = textOf(entry.name);
      const ip = textOf(entry.ip);
      if (iface === undefined || ip === undefined) continue;
      entries.push(
        defined({
          iface,
          ip,
          netmask: textOf(entry.netmask) ?? '',
          dhcpStart: textOf(entry.start),
          dhcpEnd: textOf(entry.end),
        }) as unknown as LanEntry,
      );
    }
    return entries;
  },

  async readWifi(connection) {
    const radios = records(listIn(await call(own(connection), 'wifi', 'get_config'), 'res'));
    return radios.map((radio) => {
      const networks = records(asList(radio.ifaces)).map((n) => ({
        ...defined({key: textOf(n.key), encryption: textOf(n.encryption)}),
        iface: textOf(n.name) ?? '',
        ssid: textOf(n.ssid) ?? '',
        enabled: n.enabled !== false,
        guest: n.guest === true,
        hidden: n.hidden === true,
      }));
      return {
        ...defined({band: textOf(radio.band), channel: numberOf(radio.channel), txpower: radio.txpower}),
        device: textOf(radio.device) ?? '',
        channels: asList(radio.channels)
          .map(numberOf)
          .filter((n) => n !== undefined),
        encryptions: asList(radio.encryptions).filter((e) => typeof e === 'string'),
        networks,
      };
    });
  },

  async writeWifi(connection, change) {
    const c = own(connection);
    const network = defined({
      iface_name: change.iface,
      ssid: change.ssid,
      key: change.key,
      encryption: change.encryption,
      enabled: change.enabled,
      hidden: change.hidden,
    });
    const radio = defined({device: change.device, channel: change.channel, txpower: change.txpower});
    if (change.iface !== undefined && Object.keys(network).length > 1) {
      await call(c, 'wifi', 'set_config', network, LONG_MS);
    }
    if (change.device !== undefined && Object.keys(radio).length > 1) {
      await call(c, 'wifi', 'set_config', radio, LONG_MS);
    }
  },

  async autoConnectModem(connection) {
    const c = own(connection);
    const {bus} = await modemInfo(c);
    await call(c, 'modem', 'set_auto_connect', {bus}, LONG_MS);
  },

  async readNetMode(connection) {
    return textOf(asRecord(await call(own(connection), 'netmode', 'get_mode')).mode) || 'unknown';
  },

  async readReservations(connection) {
    const list = records(listIn(await call(own(connection), 'lan', 'get_static_bind_list'), 'static_bind_list'));
    return list.flatMap((entry) => {
      const mac = textOf(entry.mac);
      const ip = textOf(entry.ip);
      if (!mac || !ip) return [];
      return [defined({mac: mac.toLowerCase(), ip, name: textOf(entry.name)}) as {mac: string; ip: string}];
    });
  },

  async addReservation(connection, reservation) {
    await call(
      own(connection),
      'lan',
      'add_static_bind',
      defined({mac: reservation.mac.toLowerCase(), ip: reservation.ip, name: reservation.name}),
    );
  },

  async removeReservation(connection, mac) {
    await call(own(connection), 'lan', 'remove_static_bind', {mac});
  },

  async scanUplinks(connection) {
    const c = own(connection);
    const scan = async () =>
      records(listIn(await call(c, 'repeater', 'scan', {all_band: true}, 25000), 'res', 'list')).filter(
        (entry) => typeof entry.ssid === 'string' && entry.ssid !== '',
      );
    let found = await scan();
    if (found.length === 0) {
      // A radio that just switched bands reports nothing the first time.
      await new Promise((resolve) => setTimeout(resolve, 2500));
      found = await scan();
    }
    return found.map((entry) => {
      const band = textOf(entry.band);
      const encryption = asRecord(entry.encryption);
      return {
        ...defined({
          bssid: textOf(entry.bssid),
          signal: numberOf(entry.signal),
          channel: numberOf(entry.channel),
          encryption: textOf(encryption.description) ?? textOf(entry.encryption),
        }),
        ssid: entry.ssid as string,
        band: band === '2g' || band === '5g' ? band : '',
        secured: encryption.enabled === true,
        saved: entry.saved === true,
      };
    });
  },

  async readUplink(connection) {
    const status = asRecord(await call(own(connection), 'repeater', 'get_status'));
    const ipv4 = asRecord(status.ipv4);
    return {
      ...defined({
        ssid: textOf(status.ssid),
        band: textOf(status.band),
        signal: numberOf(status.signal),
        channel: numberOf(status.channel),
        ip: textOf(ipv4.ip),
        gateway: textOf(ipv4.gateway),
      }),
      state: uplinkState(status.state),
    };
  },

  async joinUplink(connection, join) {
    await call(
      own(connection),
      'repeater',
      'connect',
      defined({ssid: join.ssid, remember: join.remember !== false, key: join.key, bssid: join.bssid}),
      30000,
    );
  },

  async disconnectUplink(connection) {
    await call(own(connection), 'repeater', 'disconnect', {}, LONG_MS);
  },

  async readSavedUplinks(connection) {
    const list = listIn(await call(own(connection), 'repeater', 'get_saved_ap_list'), 'res', 'list');
    const ssids = list.map((entry) => (typeof entry === 'string' ? entry : textOf(asRecord(entry).ssid)));
    return [...new Set(ssids.filter((s): s is string => typeof s === 'string' && s !== ''))];
  },

  async forgetUplink(connection, ssid) {
    await call(own(connection), 'repeater', 'remove_saved_ap', {ssid});
  },

  async readUplinkPolicy(connection) {
    const config = asRecord(await call(own(connection), 'repeater', 'get_config'));
    const lockBand = textOf(config.lock_band);
    return lockBand ? {auto: config.auto !== false, lockBand} : {auto: config.auto !== false};
  },

  async writeUplinkPolicy(connection, policy) {
    await call(
      own(connection),
      'repeater',
      'set_config',
      defined({auto: policy.auto, lock_band: policy.lockBand || undefined}),
      LONG_MS,
    );
  },

  async readClients(connection) {
    const list = records(listIn(await call(own(connection), 'clients', 'get_list'), 'clients', 'list'));
    return list.flatMap((entry) => {
      const mac = textOf(entry.mac);
      if (!mac) return [];
      const type = numberOf(entry.type);
      const txTotal = numberOf(entry.total_tx);
      const rxTotal = numberOf(entry.total_rx);
      const txInit = numberOf(entry.total_tx_init);
      const rxInit = numberOf(entry.total_rx_init);
      const online = numberOf(entry.online_time);
      const session = (total: number | undefined, init: number | undefined) =>
        total !== undefined && init !== undefined && total - init >= 0 ? total - init : undefined;
      return [
        {
          ...defined({
            ip: textOf(entry.ip),
            name: textOf(entry.name),
            txTotal,
            rxTotal,
            txSession: session(txTotal, txInit),
            rxSession: session(rxTotal, rxInit),
            since: online !== undefined && online > 0 ? online * 1000 : undefined,
          }),
          mac: mac.toLowerCase(),
          online: entry.online === true,
          link: type !== undefined && Number.isInteger(type) ? (CLIENT_LINKS[type] ?? 'unknown') : 'unknown',
          blocked: entry.blocked === true,
        },
      ];
    });
  },

  async blockClient(connection, mac, block) {
    await call(own(connection), 'clients', 'block_client', {mac: mac.toLowerCase(), block});
  },

  async setAdminPassword(connection, current, next) {
    const c = own(connection);
    await call(c, 'system', 'set_password', {username: 'root', old_password: current, new_password: next}, LONG_MS);
    forgetGlinetSession(c.base);
  },

  async checkFirmware(connection) {
    const result = asRecord(await call(own(connection), 'upgrade', 'check_firmware_online', {}, 30000));
    const current = textOf(result.current_version);
    const available = textOf(result.version_new);
    const floor = textOf(asRecord(asRecord(result.upgrade_control).not_keep_config).version);
    const keepsConfig = !(floor && current !== undefined && compareVersions(current, floor) < 0);
    return {
      ...defined({current, available: available || undefined, notes: textOf(result.release_note)}),
      keepsConfig,
    };
  },

  async upgradeFirmware(connection, keepSettings) {
    await call(
      own(connection),
      'upgrade',
      'upgrade_online',
      {keep_config: keepSettings, keep_package: keepSettings},
      30000,
    );
  },

  async firmwareProgress(connection) {
    const result = asRecord(await call(own(connection), 'upgrade', 'get_online_upgrade_status'));
    const status = numberOf(result.status);
    return {
      ...defined({message: textOf(result.status_msg), percent: numberOf(result.percent)}),
      status: (status !== undefined && FIRMWARE_STATUS[status]) || 'unknown',
    };
  },

  async ping(connection, address) {
    return textOf(asRecord(await call(own(connection), 'diag', 'ping', {addr: address}, 30000)).ping_result) ?? '';
  },

  async readPortForwards(connection) {
    const list = records(listIn(await call(own(connection), 'firewall', 'get_port_forward_list'), 'res', 'list'));
    return list.flatMap((entry) => {
      const destIp = textOf(entry.dest_ip);
      if (destIp === undefined) return [];
      const text = (v: unknown) => (v === undefined || v === null ? '' : String(v));
      return [
        {
          ...defined({id: textOf(entry.id), name: textOf(entry.name), proto: textOf(entry.proto)}),
          srcPort: text(entry.src_dport),
          destIp,
          destPort: text(entry.dest_port),
          enabled: entry.enabled !== false,
        },
      ];
    });
  },

  async addPortForward(connection, forward) {
    await call(own(connection), 'firewall', 'add_port_forward', {
      src: 'wan',
      dest: 'lan',
      dest_ip: forward.destIp,
      dest_port: forward.destPort || forward.srcPort || '',
      src_dport: forward.srcPort || forward.destPort || '',
      enabled: forward.enabled,
      name: forward.name ?? '',
      proto: forward.proto ?? '',
    });
  },

  async removePortForward(connection, id) {
    await call(own(connection), 'firewall', 'remove_port_forward', {id});
  },

  async reboot(connection) {
    const c = own(connection);
    await call(c, 'system', 'reboot', {});
    forgetGlinetSession(c.base);
  },

  async rebootModem(connection) {
    const c = own(connection);
    const {bus} = await modemInfo(c);
    await call(c, 'modem', 'reboot_modem', {bus}, LONG_MS);
  },

  async readGps(connection) {
    return readModemGps(await at(own(connection)));
  },

  async readGpsHealth(connection) {
    return readModemGpsHealth(await at(own(connection)));
  },
};

/** Whether a router still waits for its first-time setup; its model and firmware. */
export async function glinetCheckInitialized(
  base: string,
): Promise<{initialized: boolean; model?: string; firmware?: string}> {
  const result = asRecord(await glinetUnauthenticatedCall(base, 'check_initialized'));
  return {
    ...defined({model: textOf(result.model), firmware: textOf(result.firmware_version)}),
    initialized: result.initialized !== false,
  };
}

/** First-time setup of a new router: its admin password, and optionally its Wi-Fi. */
export async function glinetFirstTimeSetup(
  base: string,
  password: string,
  ssid?: string,
  wifiPassword?: string,
): Promise<void> {
  const params: JsonRecord = {lang: 'auto', username: 'root', password};
  if (ssid) {
    params.ssid = ssid;
    if (wifiPassword) params.password_wifi = wifiPassword;
  }
  try {
    await glinetUnauthenticatedCall(base, 'init', params, LONG_MS);
  } catch (reason) {
    if (reason instanceof GlinetRpcError) {
      throw new Error(
        reason.message && reason.message !== 'RPC error' ? reason.message : GLINET_RPC_TEXTS.firstSetupRefused,
      );
    }
    throw reason;
  }
}

/** A GL.iNet position source: the router's address. */
export interface GlinetSource {
  host?: string;
  port?: number | string | null;
}

const sourceDevice = (source: GlinetSource): DriverDevice => ({netHost: source.host, netPort: source.port ?? null});

/** Switches the modem's GPS on. */
export async function glinetEnableGps(source: GlinetSource, credentials: RouterCredentials): Promise<void> {
  const connection = (await glinetDriver.login(sourceDevice(source), credentials)) as GlinetConnection;
  await enableModemGps(await at(connection));
}

/** The position of a GL.iNet router: the 4.x modem first, the 3.x API when the router has no 4.x RPC. */
export async function readGlinetGps(source: GlinetSource, credentials: RouterCredentials): Promise<GpsFix> {
  const device = sourceDevice(source);
  try {
    const connection = await glinetDriver.login(device, credentials);
    return await readModemGps(await at(own(connection)));
  } catch (reason) {
    if (!(reason instanceof GlinetUnavailableError)) throw reason;
  }
  return readLegacyGlinetGps(glinetBaseUrl(device.netHost, portOf(device)), credentials.password);
}
