// The first, read-only look at a router over SSH: its board, its maker's firmware version, whether
// it already runs Saltwhistler OS and whether it gets its internet over Wi-Fi.

import {messageOf} from '../../base/errors';
import {failed, type Outcome, succeeded} from '../../base/outcome';
import {invokeNative} from '../../platform/bridge';
import {FLASH_TEXTS} from './texts';

export interface RouterProbe {
  board: string;
  vendorVersion?: string;
  alreadySwOs: boolean;
  wifiUplink: {ssid: string} | null;
}

/** Reads the probe's marker lines; null when they are not all there. */
export function readProbe(text: string): RouterProbe | null {
  const lines = text.split(/\r?\n/).map((line) => line.trim());
  if (!lines.includes('SW_PROBE_OK')) return null;
  const values = new Map<string, string>();
  for (const line of lines) {
    const equals = line.indexOf('=');
    if (equals > 0 && !values.has(line.slice(0, equals))) values.set(line.slice(0, equals), line.slice(equals + 1));
  }
  const board = values.get('SW_BOARD');
  if (!board) return null;
  const probe: RouterProbe = {
    board,
    alreadySwOs: lines.includes('SW_OS=1'),
    wifiUplink: values.get('SW_UPLINK') === 'wifi' ? {ssid: values.get('SW_UPLINK_SSID') ?? ''} : null,
  };
  const version = values.get('SW_GLVERSION');
  if (version) probe.vendorVersion = version;
  return probe;
}

export async function probeRouterOs(host: string, password: string): Promise<Outcome<RouterProbe>> {
  let text: string;
  try {
    text = await invokeNative('sw_os_probe', {host, password});
  } catch (reason) {
    return failed(messageOf(reason, FLASH_TEXTS.unreachable));
  }
  const probe = readProbe(text);
  return probe ? succeeded(probe) : failed(FLASH_TEXTS.noBoard);
}
