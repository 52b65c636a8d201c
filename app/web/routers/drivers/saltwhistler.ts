// The driver of a router running Saltwhistler OS: every operation is one call of the hub routes
// its agent serves (agent/door_call.ts), on the LAN or through the relay. A refusal becomes a
// plain failure with the hub's sentence, or, for a route the router does not offer, the advice to
// update it.

import {asList, asRecord, isRecord, type JsonRecord} from '../../base/json';
import {AGENT_HUB_ROUTES} from '../agent/agent_paths';
import {type DoorCallRequest, type HubLiteTarget, hubLiteDoorCall} from '../agent/door_call';
import {HubHttpError} from '../hub_door';
import {
  type ClientLink,
  capabilities,
  type DriverDevice,
  defined,
  numberOf,
  ownConnection,
  type RouterClient,
  type RouterConnection,
  type RouterDriver,
  recordsIn,
  textOf,
  type UplinkState,
  type WanKind,
  wifiRadioOf,
} from './driver';

export const SW_OS_TEXTS = {
  notSwOs: 'The router answered, but not as Saltwhistler OS.',
  notOffered:
    'This router did not offer that — it is not running Saltwhistler OS, or its Saltwhistler OS is too old for it. Check for an update under Router upkeep.',
  noWan: 'The router answered, but its internet status could not be read.',
  noLan: 'The router answered, but its LAN configuration could not be read.',
  adminPasswordLanOnly:
    'Changing the router’s admin password needs this phone or computer on the vessel’s network — it is never sent through the cloud.',
  alwaysKeeps: 'A Saltwhistler OS update always keeps the router’s settings.',
} as const;

export interface SwOsInfo {
  version: string;
  profile?: string;
  upstream?: string;
}

interface SwOsConnection extends RouterConnection {
  vendor: 'saltwhistler';
  target: HubLiteTarget | null;
  os: SwOsInfo;
}

/** The OS info of an answer of the OS route; null unless it names a version. */
export function swOsInfo(answer: unknown): SwOsInfo | null {
  if (!isRecord(answer) || typeof answer.version !== 'string' || answer.version === '') return null;
  const info: SwOsInfo = {version: answer.version};
  if (typeof answer.profile === 'string') info.profile = answer.profile;
  if (typeof answer.upstream === 'string') info.upstream = answer.upstream;
  return info;
}

/** The agent target of a device, enrolled or not: its id and trimmed address; null without an address. */
export function swOsTarget(device: DriverDevice): HubLiteTarget | null {
  const host = device.netHost?.trim();
  return host ? {deviceId: device.id ?? '', host} : null;
}

async function request(
  target: HubLiteTarget | null,
  path: string,
  call: DoorCallRequest = {},
  lanOnly = false,
): Promise<unknown> {
  try {
    return await hubLiteDoorCall(target, `${AGENT_HUB_ROUTES}${path}`, call, {lanOnly});
  } catch (reason) {
    if (reason instanceof HubHttpError) {
      throw new Error(reason.status === 501 ? SW_OS_TEXTS.notOffered : reason.message, {cause: reason});
    }
    throw reason;
  }
}

const own = (connection: RouterConnection) => ownConnection<SwOsConnection>(connection, 'saltwhistler');
const send = (connection: RouterConnection, path: string, call: DoorCallRequest = {}) =>
  request(own(connection).target, path, call);

const WANS: readonly WanKind[] = ['wired', 'repeater', 'lte', 'starlink', 'none'];
const STATES: readonly UplinkState[] = ['idle', 'connecting', 'connected', 'failed'];
const LINKS: readonly ClientLink[] = ['2g', '5g', 'wired', 'guest2g', 'guest5g', 'unknown'];

const oneOf = <T extends string>(value: unknown, known: readonly T[], fallback: T): T =>
  known.includes(value as T) ? (value as T) : fallback;

export const saltwhistlerDriver: RouterDriver = {
  meta: {
    vendor: 'saltwhistler',
    label: 'Saltwhistler OS',
    icon: '⛵',
    blurb: 'A GL.iNet router running Saltwhistler OS, managed through its hub-lite.',
    defaultPort: 8722,
    needsCreds: false,
    transport: 'lan',
  },
  caps: capabilities([
    'wanStatus',
    'lanConfigRead',
    'lanConfigWrite',
    'wifiRead',
    'wifiWrite',
    'dhcpReservations',
    'uplinkWifi',
    'clientList',
    'adminPassword',
    'firmwareUpdate',
    'reboot',
  ]),

  async login(device) {
    const target = swOsTarget(device);
    const os = swOsInfo(await request(target, '/os'));
    if (!os) throw new Error(SW_OS_TEXTS.notSwOs);
    return {vendor: 'saltwhistler', target, os} satisfies SwOsConnection;
  },

  async probe(connection) {
    const c = own(connection);
    let status: JsonRecord = {};
    try {
      status = asRecord(await send(c, '/status'));
    } catch {
      // The firmware is known from the sign-in; the serial is a bonus.
    }
    const hubId = textOf(status.hubId);
    const probe: {firmware: string; serial?: string} = {firmware: `Saltwhistler OS ${c.os.version}`};
    if (hubId) probe.serial = hubId.replace(/^ovi_net_/, '');
    return probe;
  },

  async readWan(connection) {
    const answer = await send(connection, '/net/wan');
    if (!isRecord(answer)) throw new Error(SW_OS_TEXTS.noWan);
    const ip = textOf(answer.ip);
    return {...(ip ? {ip} : {}), wan: oneOf(answer.wan, WANS, 'none'), up: answer.up === true};
  },

  async readLan(connection) {
    const answer = await send(connection, '/net/lan');
    const ip = textOf(asRecord(answer).ip);
    const netmask = textOf(asRecord(answer).netmask);
    if (!isRecord(answer) || !ip || !netmask) throw new Error(SW_OS_TEXTS.noLan);
    return {...defined({dhcpStart: textOf(answer.dhcpStart), dhcpEnd: textOf(answer.dhcpEnd)}), ip, netmask};
  },

  async writeLan(connection, lan) {
    await send(connection, '/net/lan', {
      method: 'POST',
      body: defined({ip: lan.ip, netmask: lan.netmask, dhcpStart: lan.dhcpStart, dhcpEnd: lan.dhcpEnd}),
    });
  },

  async readWifi(connection) {
    return recordsIn(await send(connection, '/net/wifi'), 'radios').map((radio) =>
      wifiRadioOf(radio, recordsIn(radio.networks), 'iface'),
    );
  },

  async writeWifi(connection, change) {
    const body = defined({
      iface: change.iface,
      ssid: change.ssid,
      key: change.key,
      encryption: change.encryption,
      enabled: change.enabled,
      hidden: change.hidden,
      device: change.device,
      channel: change.channel,
      txpower: change.txpower,
    });
    if (Object.keys(body).length === 0) return;
    await send(connection, '/net/wifi', {method: 'POST', body});
  },

  async readNetMode(connection) {
    return textOf(asRecord(await send(connection, '/net/mode')).mode) || 'unknown';
  },

  async readReservations(connection) {
    return recordsIn(await send(connection, '/net/reservations'), 'reservations').flatMap((entry) => {
      const mac = textOf(entry.mac);
      const ip = textOf(entry.ip);
      if (!mac || !ip) return [];
      const name = textOf(entry.name);
      return [name ? {mac: mac.toLowerCase(), ip, name} : {mac: mac.toLowerCase(), ip}];
    });
  },

  async addReservation(connection, reservation) {
    await send(connection, '/net/reservations', {
      method: 'POST',
      body: defined({mac: reservation.mac.toLowerCase(), ip: reservation.ip, name: reservation.name}),
    });
  },

  async removeReservation(connection, mac) {
    await send(connection, '/net/reservations', {method: 'DELETE', body: {mac}});
  },

  async scanUplinks(connection) {
    const answer = await send(connection, '/net/uplink/scan', {timeoutMs: 30000});
    return recordsIn(answer, 'networks')
      .filter((entry) => typeof entry.ssid === 'string' && entry.ssid !== '')
      .map((entry) => ({
        ...defined({
          bssid: textOf(entry.bssid),
          signal: numberOf(entry.signal),
          channel: numberOf(entry.channel),
          encryption: textOf(entry.encryption),
        }),
        ssid: entry.ssid as string,
        band: entry.band === '2g' || entry.band === '5g' ? entry.band : '',
        secured: entry.secured === true,
        saved: entry.saved === true,
      }));
  },

  async readUplink(connection) {
    const answer = asRecord(await send(connection, '/net/uplink'));
    return {
      ...defined({
        ssid: textOf(answer.ssid),
        band: textOf(answer.band),
        signal: numberOf(answer.signal),
        channel: numberOf(answer.channel),
        ip: textOf(answer.ip),
        gateway: textOf(answer.gateway),
      }),
      state: oneOf(answer.state, STATES, 'idle'),
    };
  },

  async joinUplink(connection, join) {
    await send(connection, '/net/uplink', {
      method: 'POST',
      body: defined({ssid: join.ssid, key: join.key, bssid: join.bssid, remember: join.remember}),
      timeoutMs: 20000,
    });
  },

  async disconnectUplink(connection) {
    await send(connection, '/net/uplink', {method: 'DELETE'});
  },

  async readSavedUplinks(connection) {
    const answer = await send(connection, '/net/uplink/saved');
    const list = Array.isArray(answer) ? answer : asList(asRecord(answer).networks ?? asRecord(answer).ssids);
    const ssids = list.map((entry) => (typeof entry === 'string' ? entry : textOf(asRecord(entry).ssid)));
    return [...new Set(ssids.filter((s): s is string => typeof s === 'string' && s !== ''))];
  },

  async forgetUplink(connection, ssid) {
    await send(connection, '/net/uplink/saved', {method: 'DELETE', body: {ssid}});
  },

  async readClients(connection) {
    return recordsIn(await send(connection, '/net/clients'), 'clients').flatMap((entry): RouterClient[] => {
      const mac = textOf(entry.mac);
      if (!mac) return [];
      return [
        {
          ...defined({
            ip: textOf(entry.ip),
            name: textOf(entry.name),
            txTotal: numberOf(entry.txTotal),
            rxTotal: numberOf(entry.rxTotal),
            txSession: numberOf(entry.txSession),
            rxSession: numberOf(entry.rxSession),
            since: numberOf(entry.since),
          }),
          mac: mac.toLowerCase(),
          online: entry.online === true,
          link: oneOf(entry.link, LINKS, 'unknown'),
          blocked: entry.blocked === true,
        },
      ];
    });
  },

  async blockClient(connection, mac, blocked) {
    await send(connection, '/net/clients/block', {method: 'POST', body: {mac: mac.toLowerCase(), blocked}});
  },

  async setAdminPassword(connection, current, next) {
    try {
      await request(
        own(connection).target,
        '/net/admin-password',
        {
          method: 'POST',
          body: {current, next},
          timeoutMs: 20000,
        },
        true,
      );
    } catch (reason) {
      if (reason instanceof Error && reason.cause instanceof HubHttpError) throw reason;
      throw new Error(SW_OS_TEXTS.adminPasswordLanOnly, {cause: reason});
    }
  },

  async checkFirmware(connection) {
    const answer = asRecord(await send(connection, '/os/check', {timeoutMs: 90000}));
    const current = textOf(answer.current);
    const available = answer.upgrade === true ? textOf(answer.available) : undefined;
    return {...defined({current, available}), keepsConfig: true};
  },

  async upgradeFirmware(connection, keepSettings) {
    if (!keepSettings) throw new Error(SW_OS_TEXTS.alwaysKeeps);
    await send(connection, '/os/upgrade', {method: 'POST', body: {}, timeoutMs: 90000});
  },

  async reboot(connection) {
    await send(connection, '/reboot', {method: 'POST', body: {}});
  },
};
