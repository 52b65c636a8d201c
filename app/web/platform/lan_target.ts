// Keeps a request meant for a device on the boat's LAN on the LAN, whatever road carries it. The
// desktop app's LAN commands check their target themselves, in the same step as they dial it; the
// page's fetch would dial any host, so a device record (which a limited admin may edit) could
// otherwise send the saved router password anywhere. On that road an IPv4 address must lie on the
// boat's LAN (base/lan_address.ts), and a name is refused: what it stands for when checked need
// not be what the fetch dials a moment later.
//
// The /24s of this computer's own addresses tell which LAN it is on: the hub search sweeps them, and
// a device on none of them is on a network this computer is not.

import {dottedIpv4, isBoatLanAddress} from '../base/lan_address';
import {LAN_FAILURE_TEXTS, typedHostOf} from './fetch_errors';
import {isDesktopShell, isHubServed} from './hosts';

export const LAN_TARGET_TEXTS = {
  invalidUrl: (url: string) => {
    const host = typedHostOf(url);
    return host === '' ? LAN_FAILURE_TEXTS.noHost : LAN_FAILURE_TEXTS.notAnAddress(host);
  },
  noHost: 'URL has no host',
  ipv6: 'IPv6 targets are not supported for LAN device HTTP',
  notLan: (host: string) => `${host} is not a LAN address — refusing to dial`,
  nameNeedsDesktop: (host: string) =>
    `${host} is a name, and only the desktop app can check that it stays on your local network — enter the device's LAN address instead.`,
  nameNotAddress: (host: string) => `${host} is a name, not an address — enter the device's LAN address instead.`,
} as const;

/** The refusal of a target outside the LAN: nothing was sent. */
export class LanTargetError extends Error {
  override name = 'LanTargetError';
}

/** Whether a desktop LAN command's sentence is its refusal of the target (nothing was sent). */
export function isLanTargetRefusal(sentence: string): boolean {
  return (
    sentence.endsWith('— refusing to dial') ||
    sentence === LAN_TARGET_TEXTS.ipv6 ||
    sentence.startsWith('Could not resolve ') ||
    sentence.endsWith(' resolved to no addresses')
  );
}

/** Resolves when `url` names a LAN device; rejects with a `LanTargetError` saying why not. */
export async function checkLanTarget(url: string): Promise<void> {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new LanTargetError(LAN_TARGET_TEXTS.invalidUrl(url));
  }
  // The URL parser writes every IPv4 notation in dotted decimal and lower-cases names.
  const host = parsed.hostname;
  if (host === '') throw new LanTargetError(LAN_TARGET_TEXTS.noHost);
  if (host.startsWith('[')) throw new LanTargetError(LAN_TARGET_TEXTS.ipv6);
  if (dottedIpv4(host) !== null) {
    if (!isBoatLanAddress(host)) throw new LanTargetError(LAN_TARGET_TEXTS.notLan(host));
    return;
  }
  // The copy of the app the hub serves reaches the hub at the name it was served from.
  if (isHubServed() && host === window.location.hostname) return;
  throw new LanTargetError(
    isDesktopShell() ? LAN_TARGET_TEXTS.nameNotAddress(host) : LAN_TARGET_TEXTS.nameNeedsDesktop(host),
  );
}

/** The /24 prefixes of this computer's private addresses, each once, in adapter order. */
export function lanPrefixes(addresses: readonly unknown[]): string[] {
  const prefixes: string[] = [];
  for (const address of addresses) {
    if (typeof address !== 'string') continue;
    const parts = address.trim().split('.');
    if (parts.length !== 4 || !parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255)) continue;
    if (parts[0] === '127' || Number(parts[0]) === 0) continue;
    const prefix = parts.slice(0, 3).map(Number).join('.');
    if (!prefixes.includes(prefix)) prefixes.push(prefix);
  }
  return prefixes;
}
