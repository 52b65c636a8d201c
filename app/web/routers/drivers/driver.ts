// The shape every router driver has: what it is (meta), what it can do (one flag per capability)
// and its operations, each taking the connection that `login` answered. The records here are
// shared by all drivers, so a screen reads a Peplink's WAN like a GL.iNet's; so are the readers of
// the loose answers routers give.

import {isRecord, type JsonRecord} from '../../base/json';

export type Transport = 'lan' | 'hub';

export interface DriverMeta {
  vendor: string;
  label: string;
  icon: string;
  blurb: string;
  defaultPort: number;
  needsCreds: boolean;
  transport: Transport;
}

export const CAPABILITIES = [
  'gps',
  'modemStatus',
  'wanStatus',
  'dataUsage',
  'apnRead',
  'apnWrite',
  'lanConfigRead',
  'lanConfigWrite',
  'wifiRead',
  'wifiWrite',
  'dhcpReservations',
  'portForwarding',
  'uplinkWifi',
  'clientList',
  'adminPassword',
  'firmwareUpdate',
  'ping',
  'lockdown',
  'reboot',
  'swOsFlash',
] as const;

export type Capability = (typeof CAPABILITIES)[number];
export type Capabilities = Record<Capability, boolean>;

/** The flags of a driver: those named on, every other off. */
export function capabilities(on: readonly Capability[]): Capabilities {
  return Object.fromEntries(CAPABILITIES.map((name) => [name, on.includes(name)])) as Capabilities;
}

/** The router as a driver needs it: a vessel device record's network fields. */
export interface DriverDevice {
  id?: string;
  netVendor?: string;
  netHost?: string;
  netPort?: number | string | null;
}

export interface RouterCredentials {
  username: string;
  password: string;
}

/** What `login` answers; each driver keeps its own state behind the vendor. */
export interface RouterConnection {
  readonly vendor: string;
}

export interface ProbeInfo {
  model?: string;
  firmware?: string;
  mac?: string;
  serial?: string;
}

export type SimState = 'ok' | 'missing' | 'locked' | 'unregistered' | 'unknown';

export interface ModemStatus {
  sim: SimState;
  carrier?: string;
  mode?: string;
  rssi?: number;
  rsrp?: number;
  rsrq?: number;
  sinr?: number;
  connected: boolean;
  ip?: string;
  txBytes?: number;
  rxBytes?: number;
}

export type WanKind = 'wired' | 'repeater' | 'lte' | 'starlink' | 'none';

export interface WanStatus {
  wan: WanKind;
  up: boolean;
  ip?: string;
}

export type ApnAuth = 'NONE' | 'PAP' | 'CHAP' | 'PAP/CHAP';

export interface ApnConfig {
  apn?: string;
  protocol?: string;
  auth?: ApnAuth;
  username?: string;
  password?: string;
  service?: string;
  dialNumber?: string;
  ttl?: string | number;
  pinCode?: string;
}

export interface LanConfig {
  ip: string;
  netmask: string;
  dhcpStart?: string;
  dhcpEnd?: string;
}

export interface LanEntry extends LanConfig {
  iface: string;
}

export interface WifiNetwork {
  iface: string;
  ssid: string;
  key?: string;
  encryption?: string;
  enabled: boolean;
  guest: boolean;
  hidden: boolean;
}

export interface WifiRadio {
  device: string;
  band?: string;
  channel?: number;
  channels: number[];
  txpower?: number | string;
  encryptions: string[];
  networks: WifiNetwork[];
}

export interface WifiChange {
  iface?: string;
  ssid?: string;
  key?: string;
  encryption?: string;
  enabled?: boolean;
  hidden?: boolean;
  device?: string;
  channel?: number;
  txpower?: number | string;
}

export interface UplinkScanEntry {
  ssid: string;
  bssid?: string;
  band: '2g' | '5g' | '';
  signal?: number;
  channel?: number;
  secured: boolean;
  encryption?: string;
  saved: boolean;
}

export type UplinkState = 'idle' | 'connecting' | 'connected' | 'failed';

export interface UplinkStatus {
  state: UplinkState;
  ssid?: string;
  band?: string;
  signal?: number;
  channel?: number;
  ip?: string;
  gateway?: string;
}

export interface UplinkJoin {
  ssid: string;
  key?: string;
  bssid?: string;
  remember?: boolean;
}

export interface UplinkPolicy {
  auto: boolean;
  lockBand?: string;
}

export type ClientLink = '2g' | '5g' | 'wired' | 'guest2g' | 'guest5g' | 'unknown';

export interface RouterClient {
  mac: string;
  ip?: string;
  name?: string;
  online: boolean;
  link: ClientLink;
  blocked: boolean;
  txTotal?: number;
  rxTotal?: number;
  txSession?: number;
  rxSession?: number;
  since?: number;
}

export interface Reservation {
  mac: string;
  ip: string;
  name?: string;
}

export interface PortForward {
  id?: string;
  name?: string;
  proto?: string;
  srcPort: string;
  destIp: string;
  destPort: string;
  enabled: boolean;
}

export interface FirmwareCheck {
  current?: string;
  available?: string;
  notes?: string;
  keepsConfig: boolean;
}

export type FirmwareStatus =
  | 'downloading'
  | 'download-failed'
  | 'downloaded'
  | 'verified'
  | 'verify-failed'
  | 'upgrading'
  | 'upgrade-failed'
  | 'untrusted'
  | 'unknown';

export interface FirmwareProgress {
  status: FirmwareStatus;
  message?: string;
  percent?: number;
}

export interface GpsFix {
  lat: number;
  lon: number;
  /** Metres, as `reportedAccuracy` reads a router's. */
  acc?: number;
  /** The router's accuracy is unbounded: the fix says nothing trustworthy of where the vessel is. */
  unreliable?: true;
}

export interface GpsHealth {
  state: 'off' | 'fix' | 'acquiring' | 'no-signal';
  sats?: number;
  fix?: GpsFix;
}

/** A driver: meta and flags, `login` and `probe`, and the operations its flags promise. */
export interface RouterDriver {
  meta: DriverMeta;
  caps: Capabilities;
  login(device: DriverDevice, credentials: RouterCredentials): Promise<RouterConnection>;
  probe(connection: RouterConnection): Promise<ProbeInfo>;
  readGps?(connection: RouterConnection): Promise<GpsFix>;
  readGpsHealth?(connection: RouterConnection): Promise<GpsHealth>;
  readModem?(connection: RouterConnection): Promise<ModemStatus>;
  readWan?(connection: RouterConnection): Promise<WanStatus>;
  readApn?(connection: RouterConnection): Promise<ApnConfig>;
  writeApn?(connection: RouterConnection, apn: ApnConfig): Promise<void>;
  readLan?(connection: RouterConnection): Promise<LanConfig>;
  writeLan?(connection: RouterConnection, lan: Partial<LanConfig> & {ip: string; netmask: string}): Promise<void>;
  readLanList?(connection: RouterConnection): Promise<LanEntry[]>;
  readWifi?(connection: RouterConnection): Promise<WifiRadio[]>;
  writeWifi?(connection: RouterConnection, change: WifiChange): Promise<void>;
  autoConnectModem?(connection: RouterConnection): Promise<void>;
  readNetMode?(connection: RouterConnection): Promise<string>;
  readReservations?(connection: RouterConnection): Promise<Reservation[]>;
  addReservation?(connection: RouterConnection, reservation: Reservation): Promise<void>;
  removeReservation?(connection: RouterConnection, mac: string): Promise<void>;
  scanUplinks?(connection: RouterConnection): Promise<UplinkScanEntry[]>;
  readUplink?(connection: RouterConnection): Promise<UplinkStatus>;
  joinUplink?(connection: RouterConnection, join: UplinkJoin): Promise<void>;
  disconnectUplink?(connection: RouterConnection): Promise<void>;
  readSavedUplinks?(connection: RouterConnection): Promise<string[]>;
  forgetUplink?(connection: RouterConnection, ssid: string): Promise<void>;
  readUplinkPolicy?(connection: RouterConnection): Promise<UplinkPolicy>;
  writeUplinkPolicy?(connection: RouterConnection, policy: UplinkPolicy): Promise<void>;
  readClients?(connection: RouterConnection): Promise<RouterClient[]>;
  blockClient?(connection: RouterConnection, mac: string, block: boolean): Promise<void>;
  setAdminPassword?(connection: RouterConnection, current: string, next: string): Promise<void>;
  checkFirmware?(connection: RouterConnection): Promise<FirmwareCheck>;
  upgradeFirmware?(connection: RouterConnection, keepSettings: boolean): Promise<void>;
  firmwareProgress?(connection: RouterConnection): Promise<FirmwareProgress>;
  ping?(connection: RouterConnection, address: string): Promise<string>;
  readPortForwards?(connection: RouterConnection): Promise<PortForward[]>;
  addPortForward?(connection: RouterConnection, forward: Omit<PortForward, 'id'>): Promise<void>;
  removePortForward?(connection: RouterConnection, id: string): Promise<void>;
  reboot?(connection: RouterConnection): Promise<void>;
  rebootModem?(connection: RouterConnection): Promise<void>;
}

/** The connection a driver answered, checked to be its own. */
export function ownConnection<C extends RouterConnection>(connection: RouterConnection, vendor: string): C {
  if (connection.vendor !== vendor) {
    throw new Error(`A ${connection.vendor} connection was handed to the ${vendor} driver.`);
  }
  return connection as C;
}

/** "No router address configured." when the host is empty after trimming. */
export const NO_ROUTER_ADDRESS = 'No router address configured.';

/** A router's base URL, "{scheme}://{host}[:{port}]". The vendor's scheme gives its port when none
 * is (80 for http, 443 for https) and stays for any other port; 80 is always http and 443 https,
 * neither written out. */
export function routerBaseUrl(host: string | undefined, port: number | null | undefined, scheme: 'http' | 'https') {
  const trimmed = (host ?? '').trim();
  if (trimmed === '') throw new Error(NO_ROUTER_ADDRESS);
  const p = port ?? (scheme === 'http' ? 80 : 443);
  if (p === 80) return `http://${trimmed}`;
  if (p === 443) return `https://${trimmed}`;
  return `${scheme}://${trimmed}:${p}`;
}

/** The device's port as a number; null when absent or not a port. */
export function portOf(device: DriverDevice): number | null {
  const raw = device.netPort;
  const port = typeof raw === 'string' ? Number(raw.trim()) : raw;
  if (typeof port !== 'number' || !Number.isInteger(port) || port < 1 || port > 65535) return null;
  return port;
}

/** A text member, or undefined. */
export function textOf(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** A number member (a numeric text counts), or undefined. */
export function numberOf(value: unknown): number | undefined {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    if (Number.isFinite(n)) return n;
  }
  return undefined;
}

/** A latitude and longitude in range, not both zero. */
export function isPlausibleFix(lat: number | undefined, lon: number | undefined): boolean {
  if (lat === undefined || lon === undefined) return false;
  if (!Number.isFinite(lat) || !Number.isFinite(lon)) return false;
  if (Math.abs(lat) > 90 || Math.abs(lon) > 180) return false;
  return !(lat === 0 && lon === 0);
}

/** The members that have a value. */
export const defined = (entries: Record<string, unknown>): JsonRecord =>
  Object.fromEntries(Object.entries(entries).filter(([, v]) => v !== undefined));

/** The first list found: the value itself, or one of the named members. */
export function listIn(value: unknown, ...names: string[]): unknown[] {
  if (Array.isArray(value)) return value;
  if (!isRecord(value)) return [];
  for (const name of names) if (Array.isArray(value[name])) return value[name] as unknown[];
  return [];
}

/** The records of the first list found. */
export const recordsIn = (value: unknown, ...names: string[]): JsonRecord[] => listIn(value, ...names).filter(isRecord);

/** A radio of a router's Wi-Fi answer as the shared record; `iface` names its networks' interface member. */
export function wifiRadioOf(radio: JsonRecord, networks: readonly JsonRecord[], iface: string): WifiRadio {
  return {
    ...defined({band: textOf(radio.band), channel: numberOf(radio.channel), txpower: radio.txpower}),
    device: textOf(radio.device) ?? '',
    channels: listIn(radio.channels)
      .map(numberOf)
      .filter((n) => n !== undefined),
    encryptions: listIn(radio.encryptions).filter((e) => typeof e === 'string'),
    networks: networks.map((n) => ({
      ...defined({key: textOf(n.key), encryption: textOf(n.encryption)}),
      iface: textOf(n[iface]) ?? '',
      ssid: textOf(n.ssid) ?? '',
      enabled: n.enabled !== false,
      guest: n.guest === true,
      hidden: n.hidden === true,
    })),
  };
}
