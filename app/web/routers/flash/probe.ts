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

/** A name as the probe prints it: a backslash as \\, a line feed as \n, a carriage return as \r. */
export function unescapeProbeName(text: string): string {
  return text.replace(/\\([\\nr])/g, (_, c: string) => (c === 'n' ? '\n' : c === 'r' ? '\r' : '\\'));
}

/**
 * Reads the probe's marker lines in their fixed order (the board, the firmware version, the memory,
 * SW_OS=1 where present, the uplink and its network name, SW_PROBE_OK last); null when they are not
 * all there in that order. A marker counts only as a whole line at its place, so nothing a name holds
 * passes for one; lines that are no marker (a router program's complaint) are passed over.
 */
export function readProbe(text: string): RouterProbe | null {
  const lines = text
    .split('\n')
    .map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line))
    .filter((line) => line.startsWith('SW_'));
  let at = 0;
  const take = (prefix: string): string | null => {
    const line = lines[at];
    if (line === undefined || !line.startsWith(prefix)) return null;
    at += 1;
    return line.slice(prefix.length);
  };
  const board = take('SW_BOARD=');
  const version = take('SW_GLVERSION=');
  if (take('SW_MEM=') === null || !board || version === null) return null;
  const alreadySwOs = lines[at] === 'SW_OS=1';
  if (alreadySwOs) at += 1;
  const uplink = take('SW_UPLINK=');
  if (uplink !== 'wifi' && uplink !== 'none') return null;
  const ssid = uplink === 'wifi' ? take('SW_UPLINK_SSID=') : null;
  if (uplink === 'wifi' && ssid === null) return null;
  if (lines[at] !== 'SW_PROBE_OK' || at + 1 !== lines.length) return null;
  const probe: RouterProbe = {
    board: unescapeProbeName(board),
    alreadySwOs,
    wifiUplink: ssid === null ? null : {ssid: unescapeProbeName(ssid)},
  };
  if (version) probe.vendorVersion = unescapeProbeName(version);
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
