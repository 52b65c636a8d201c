// What the router panel makes of what a router reads back: the data-use lines, a ping's output,
// firmware checks and progress, the devices a LAN move would strand, and the warnings shown before
// blocking a client or changing a Wi-Fi network. No calls, no React.

import type {FirmwareCheck, FirmwareProgress, LanConfig, RouterClient, WifiNetwork} from '../drivers/driver';
import {deviceOfClient} from '../lockdown/lockdown_plan';
import type {VesselDevice} from '../vessel_access';
import {CELLULAR_TEXTS, CLIENT_TEXTS, UPKEEP_TEXTS, WIFI_TEXTS} from './texts';

/** A size given in KB: "{n} KB", "{x} MB" or "{x} GB". */
export function formatKb(kb: number): string {
  const value = Math.max(0, kb);
  if (value < 1024) return `${Math.round(value)} KB`;
  const mb = value / 1024;
  if (mb < 1024) return `${mb < 10 ? mb.toFixed(1) : Math.round(mb)} MB`;
  const gb = mb / 1024;
  return `${gb < 10 ? gb.toFixed(2) : gb.toFixed(1)} GB`;
}

export interface WanUsage {
  cycle?: number;
  cellular: number;
  wifi: number;
  wired: number;
}

/** The cloud's usage answer in KB, negatives read as 0; null when it has none. */
export function readWanUsage(answer: unknown): WanUsage | null {
  const usage = (answer as {usage?: unknown} | null)?.usage;
  if (typeof usage !== 'object' || usage === null) return null;
  const kb = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0);
  const record = usage as Record<string, unknown>;
  return {cycle: kb(record.cycle), cellular: kb(record.cellular), wifi: kb(record.wifi), wired: kb(record.wired)};
}

/** How much of this cycle's traffic avoided the data plan. */
export function usageText(usage: WanUsage | null): string {
  const cellular = usage?.cellular ?? 0;
  const avoided = (usage?.wifi ?? 0) + (usage?.wired ?? 0);
  const total = cellular + avoided;
  if (total <= 0) return CELLULAR_TEXTS.noUsage;
  if (avoided === 0) return CELLULAR_TEXTS.allCellular(formatKb(total));
  if (cellular === 0) return CELLULAR_TEXTS.noneCellular(formatKb(total));
  return CELLULAR_TEXTS.some(formatKb(avoided), formatKb(total), Math.round((avoided / total) * 100));
}

const HOUR_MS = 3600000;

/** The line about one client taking at least half of the recent traffic, when two or more share it. */
export function topTalkerText(clients: readonly RouterClient[], devices: readonly VesselDevice[]): string | null {
  const sessions = clients.map((client) => ({client, bytes: (client.txSession ?? 0) + (client.rxSession ?? 0)}));
  const active = sessions.filter((s) => s.bytes > 0);
  const total = active.reduce((sum, s) => sum + s.bytes, 0);
  if (active.length < 2 || total <= 0) return null;
  const top = active.reduce((a, b) => (b.bytes > a.bytes ? b : a));
  if (top.bytes * 2 < total) return null;
  const name =
    deviceOfClient(top.client, devices)?.name || top.client.name || top.client.ip || top.client.mac || 'One device';
  const share = Math.round((top.bytes / total) * 100);
  const duration = top.client.since ?? 0;
  const daily =
    duration >= HOUR_MS ? ` — about ${formatKb(((top.bytes / duration) * 86400000) / 1024)} a day at that rate` : '';
  return `${name} accounts for ${share}% of recent traffic on this network${daily}.`;
}

/** Data since the modem last reset, in whole MB. */
export function modemDataMb(txBytes: number | undefined, rxBytes: number | undefined): number {
  return Math.round(((txBytes ?? 0) + (rxBytes ?? 0)) / 1048576);
}

/** The device fields of a data plan: GB a month and the day it resets (both cleared when not set). */
export function dataPlanFields(
  gb: number | null,
  day: number | null,
): {netDataLimitMb: number | undefined; netDataCycleDay: number | undefined} {
  const limit = gb !== null && Number.isFinite(gb) && gb > 0 ? Math.round(gb * 1024) : undefined;
  const rounded = day !== null && Number.isFinite(day) ? Math.round(day) : 0;
  return {netDataLimitMb: limit, netDataCycleDay: rounded < 1 ? undefined : Math.min(28, rounded)};
}

export interface PingReading {
  reachable: boolean;
  loss: number | null;
  avgMs: number | null;
}

/** Reads the router's ping output: counts, loss and the average round trip. */
export function readPing(output: string): PingReading {
  const counts = /(\d+) packets transmitted, (\d+) (?:packets )?received/.exec(output);
  const printedLoss = /([\d.]+)% packet loss/.exec(output);
  const average = /= [\d.]+\/([\d.]+)\//.exec(output);
  const sent = counts ? Number(counts[1]) : null;
  const received = counts ? Number(counts[2]) : null;
  const reachable = received !== null ? received > 0 : output.includes('bytes from');
  let loss = printedLoss ? Number(printedLoss[1]) : null;
  if (loss === null && sent !== null && received !== null && sent > 0) loss = ((sent - received) / sent) * 100;
  return {reachable, loss, avgMs: average ? Number(average[1]) : null};
}

export function pingResult(target: string, output: string): {ok: boolean; text: string} {
  const reading = readPing(output);
  if (!reading.reachable) {
    return {
      ok: false,
      text: `The router could not reach ${target}. Its own internet connection is down — this is not a problem with your phone or the app.`,
    };
  }
  const within = reading.avgMs === null ? '' : ` in ${Math.round(reading.avgMs)} ms`;
  if (reading.loss !== null && reading.loss > 0) {
    return {
      ok: false,
      text: `The router reached ${target}${within}, but lost ${Math.round(reading.loss)}% of packets — the link is up and unreliable, which looks like everything working until it doesn’t.`,
    };
  }
  return {ok: true, text: `The router reached ${target}${within} — the router's internet connection is working.`};
}

/** The firmware card's heading and lines after a check (or before one). */
export function firmwareView(check: FirmwareCheck | null): {title: string; lines: string[]} {
  if (check === null) return {title: 'Firmware', lines: ['Check the router for a newer version.']};
  if (!check.available) {
    return {
      title: `Firmware ${check.current || 'unknown'}`,
      lines: ['This is the newest version the vendor offers for this model.'],
    };
  }
  const lines = [
    `Version ${check.available} is available (this router is on ${check.current || 'an unknown version'}).`,
  ];
  if (!check.keepsConfig) lines.push(UPKEEP_TEXTS.notKeep);
  if (check.notes) lines.push(check.notes);
  return {title: 'Firmware update available', lines};
}

export function firmwareProgressText(progress: FirmwareProgress): string {
  switch (progress.status) {
    case 'downloading':
      return progress.percent !== undefined ? `Downloading — ${progress.percent}%` : 'Downloading…';
    case 'download-failed':
      return 'Download failed — the router could not fetch the firmware. Check its internet connection.';
    case 'downloaded':
      return 'Downloaded, verifying…';
    case 'verified':
      return 'Verified — installing. Do not power the router off.';
    case 'verify-failed':
      return 'The downloaded firmware failed verification and was not installed.';
    case 'upgrading':
      return 'Installing — the router will reboot on its own. Do not power it off.';
    case 'upgrade-failed':
      return 'The update failed. The router should still be running its previous firmware.';
    case 'untrusted':
      return 'STOPPED: the firmware failed GL.iNet’s signature check — it was not published by them. Nothing was installed. Do not retry until you know where that file came from.';
    default:
      return progress.message ?? '';
  }
}

function ipv4(text: string | undefined): number | null {
  const parts = (text ?? '').trim().split('.');
  if (parts.length !== 4 || !parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255)) return null;
  return parts.reduce((n, p) => n * 256 + Number(p), 0);
}

function inSubnet(address: number, lan: Pick<LanConfig, 'ip' | 'netmask'>): boolean {
  const ip = ipv4(lan.ip);
  const mask = ipv4(lan.netmask);
  if (ip === null || mask === null) return false;
  // Unsigned 32-bit arithmetic: the masks reach bit 31.
  return (address & mask) >>> 0 === (ip & mask) >>> 0;
}

/** The vessel's devices inside the router's old subnet that the new one leaves out (the router aside). */
export function strandedDevices(
  devices: readonly VesselDevice[],
  routerId: string,
  from: Pick<LanConfig, 'ip' | 'netmask'>,
  to: Pick<LanConfig, 'ip' | 'netmask'>,
): {name: string; ip: string}[] {
  const stranded: {name: string; ip: string}[] = [];
  for (const device of devices) {
    if (device.id === routerId) continue;
    const ip = (device.localIp ?? device.netHost ?? '').trim();
    const address = ipv4(ip);
    if (address === null || !inSubnet(address, from) || inSubnet(address, to)) continue;
    stranded.push({name: device.name?.trim() || device.id, ip});
  }
  return stranded;
}

/** The warning before blocking a client: stronger when it is one of the vessel's own devices. */
export function blockWarning(client: RouterClient, devices: readonly VesselDevice[]): string {
  const own = deviceOfClient(client, devices);
  return own ? CLIENT_TEXTS.ownDevice(own.name?.trim() || own.id) : CLIENT_TEXTS.unknownDevice;
}

/** The warning before a Wi-Fi network's name or password changes; null when neither does. */
export function wifiChangeWarning(network: WifiNetwork, change: {name: boolean; password: boolean}): string | null {
  const what =
    change.name && change.password ? 'name and password' : change.name ? 'name' : change.password ? 'password' : null;
  if (what === null) return null;
  const app = network.guest ? '' : ' — including this app, if you are on this Wi-Fi';
  return `⚠️ Changing this network's ${what} disconnects everything using it${app}. You may need to rejoin.`;
}

/** The result line after an APN was written and read back (null when the read-back failed). */
export function apnReadBack(wanted: string, read: string | null): {ok: boolean; text: string} {
  if (read === null) return {ok: true, text: CELLULAR_TEXTS.noReadBack};
  if (read.trim() === wanted.trim()) return {ok: true, text: CELLULAR_TEXTS.applied(read)};
  return {ok: false, text: CELLULAR_TEXTS.different(read, wanted)};
}

/** A port forward's checks: an IPv4 destination and a port or range whose first port is 1..65535. */
export function portForwardProblem(destIp: string, port: string): string | null {
  if (ipv4(destIp) === null) return 'Enter the device’s IP address on this network.';
  const match = /^\s*(\d+)(?:\s*-\s*(\d+))?\s*$/.exec(port);
  if (!match) return 'Enter a port number (or a range like 8000-8010).';
  const first = Number(match[1]);
  if (first < 1 || first > 65535) return 'Port numbers run from 1 to 65535.';
  return null;
}

export interface ClientRow {
  client: RouterClient;
  /** The vessel device it is, when it is one. */
  device: VesselDevice | undefined;
  label: string;
}

/** The router's clients, named ones first, then online ones, then by name, IP or MAC. */
export function clientRows(clients: readonly RouterClient[], devices: readonly VesselDevice[]): ClientRow[] {
  const rows = clients.map((client) => {
    const device = deviceOfClient(client, devices);
    return {client, device, label: device?.name?.trim() || client.name || client.ip || client.mac};
  });
  const named = (row: ClientRow) => (row.device || row.client.name ? 0 : 1);
  return rows.sort(
    (a, b) =>
      named(a) - named(b) ||
      Number(b.client.online) - Number(a.client.online) ||
      a.label.localeCompare(b.label, undefined, {numeric: true}),
  );
}

/** The vessel's mains-powered devices (not network devices) whose address no online client has. */
export function missingDevices(clients: readonly RouterClient[], devices: readonly VesselDevice[]): VesselDevice[] {
  const online = new Set(clients.filter((c) => c.online && c.ip).map((c) => c.ip?.trim()));
  return devices.filter(
    (device) =>
      device.type !== 'network_device' &&
      device.type !== 'gps_source' &&
      device.enabled !== false &&
      device.batteryPowered !== true &&
      typeof device.localIp === 'string' &&
      device.localIp.trim() !== '' &&
      !online.has(device.localIp.trim()),
  );
}

/** Transmit power levels as routers that report a level name call them, strongest first. */
export const TX_POWER_LEVELS: readonly {value: string; label: string}[] = [
  {value: 'max', label: 'Max'},
  {value: 'high', label: 'High'},
  {value: 'medium', label: 'Medium'},
  {value: 'low', label: 'Low'},
];

/** The levels to offer a radio: the usual four, and the router's own when it reports another. */
export function txPowerChoices(current: string): {value: string; label: string}[] {
  if (current === '' || TX_POWER_LEVELS.some((l) => l.value === current)) return [...TX_POWER_LEVELS];
  return [...TX_POWER_LEVELS, {value: current, label: current}];
}

/**
 * The transmit power to send for what was entered, in the form the radio reports it: whole dBm for
 * a radio that reports a number, the level name for one that reports a level.
 */
export function txPowerChange(
  entered: string,
  current: number | string,
): {txpower: number | string} | {problem: string} {
  if (typeof current === 'string') return {txpower: entered};
  const text = entered.trim();
  return /^[1-9]\d{0,2}$/.test(text) ? {txpower: Number(text)} : {problem: WIFI_TEXTS.badPower};
}
