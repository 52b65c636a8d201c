// A USB GPS receiver on a Saltwhistler OS router: the router's driver set-up tool, its serial
// devices, and the receiver the agent reads, each over the desktop app's SSH commands, with the
// tool's output read into one result line.

import {messageOf} from '../../base/errors';
import {invokeNative} from '../../platform/bridge';
import {isDesktopShell} from '../../platform/hosts';
import {DEFAULT_AT_PORT} from '../agent/config_text';
import {FLASH_TEXTS, USB_GPS_TEXTS} from './texts';

export interface UsbGpsResult {
  ok: boolean;
  driversReady: boolean;
  text: string;
}

/** Reads the set-up tool's report: whether the drivers are there, and the line to show. */
export function readUsbGpsOutput(output: string): UsbGpsResult {
  const lines = output
    .split(/\r?\n/)
    .map((line) => line.replace(/^\[usb-gps\] /, '').trim())
    .filter((line) => line !== '');
  const driversReady = !lines.some((line) => /opkg update failed/i.test(line));
  const working = lines.find((line) => /receiving NMEA/i.test(line));
  if (working) return {ok: true, driversReady, text: `Receiver working — ${working.replace(/^OK (—|-)\s*/, '')}`};
  const error = lines.find((line) => line.startsWith('ERROR:'));
  if (error) return {ok: false, driversReady, text: error.slice('ERROR:'.length).trim()};
  const warning = lines.findIndex((line) => line.startsWith('WARNING:'));
  if (warning >= 0) {
    const text = lines
      .slice(warning)
      .join(' ')
      .replace(/^WARNING:\s*/, '⚠️ ');
    return {ok: true, driversReady, text};
  }
  return {ok: true, driversReady, text: lines.at(-1) ?? USB_GPS_TEXTS.done};
}

function missing(host: string, password: string): string | null {
  if (!host.trim()) return FLASH_TEXTS.noAddress;
  if (!password) return FLASH_TEXTS.noPassword;
  return null;
}

export async function setupUsbGps(host: string, password: string, {force = false} = {}): Promise<UsbGpsResult> {
  const refused = !isDesktopShell() ? USB_GPS_TEXTS.needsDesktop : missing(host, password);
  if (refused) return {ok: false, driversReady: false, text: refused};
  try {
    return readUsbGpsOutput(await invokeNative('setup_usb_gps', {host, port: null, password, force}));
  } catch (reason) {
    return {ok: false, driversReady: false, text: messageOf(reason, USB_GPS_TEXTS.failed)};
  }
}

export type SerialPorts = {ok: true; ports: string[]; atPort: string} | {ok: false; ports: []; error: string};

/** Reads the router's listing: the serial devices, less the modem's AT port. */
export function readSerialPorts(output: string): {ports: string[]; atPort: string} {
  let atPort = DEFAULT_AT_PORT;
  const ports: string[] = [];
  for (const raw of output.split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith('OVIK_AT_PORT=')) {
      const value = line.slice('OVIK_AT_PORT='.length).replace(/^["']|["']$/g, '');
      if (value.startsWith('/dev/')) atPort = value;
    } else if (/^\/dev\/tty[A-Za-z0-9]+$/.test(line)) {
      ports.push(line);
    }
  }
  return {ports: ports.filter((port) => port !== atPort), atPort};
}

export async function listRouterSerialPorts(host: string, password: string): Promise<SerialPorts> {
  if (!isDesktopShell() || !host.trim() || !password) return {ok: false, ports: [], error: USB_GPS_TEXTS.listNeeds};
  try {
    return {ok: true, ...readSerialPorts(await invokeNative('list_router_serial_ports', {host, port: null, password}))};
  } catch (reason) {
    return {ok: false, ports: [], error: messageOf(reason, USB_GPS_TEXTS.listFailed)};
  }
}

export type DeviceChoice = {ok: true; message: string} | {ok: false; error: string};

/** Points the agent at a receiver; null lets the agent choose one itself. */
export async function setHubLiteGpsDevice(
  host: string,
  password: string,
  device: string | null,
): Promise<DeviceChoice> {
  const refused = !isDesktopShell() ? USB_GPS_TEXTS.chooseNeedsDesktop : missing(host, password);
  if (refused) return {ok: false, error: refused};
  try {
    return {ok: true, message: await invokeNative('set_hub_lite_gps_device', {host, port: null, password, device})};
  } catch (reason) {
    return {ok: false, error: messageOf(reason, USB_GPS_TEXTS.chooseFailed)};
  }
}

/** The line shown after listing. */
export function serialPortsText(ports: readonly string[]): string {
  return ports.length === 0 ? USB_GPS_TEXTS.noneFound : USB_GPS_TEXTS.found(ports.length);
}
