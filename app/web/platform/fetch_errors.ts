// Turns the low-level failure of a LAN request into one sentence a person can act on. The device is
// named as the person typed it (an emoji address stays an emoji, not the parser's "xn--…"), and
// nothing of the system's own wording ("os error 111", the URL parser's reasons) reaches the page.

import {messageOf} from '../base/errors';

export const LAN_FAILURE_TEXTS = {
  notAnAddress: (host: string) =>
    `“${host}” isn’t an address a device on your network can have — enter its LAN address, like 192.168.1.20.`,
  noHost: 'That address names no device — enter the device’s LAN address, like 192.168.1.20.',
  badPort: (host: string) =>
    `The port after “${host}” isn’t one a device can use — enter a whole number from 1 to 65535.`,
  unknownName: (host: string) =>
    `No device on this network goes by “${host}” — enter the device’s LAN address instead, like 192.168.1.20.`,
} as const;

const INVALID_URL = /^(Invalid URL|Invalid IP|URL has no host)\b/i;
const UNRESOLVED = /^(Could not resolve|Bad address)\b|\bresolved to no addresses$/i;
const OS_ERROR = /\s*\(os error \d+\)/gi;

/** The host of an address as it was typed, before a parser rewrote it; "" when none shows. */
export function typedHostOf(url: string): string {
  const match = /^[a-z][a-z0-9+.-]*:\/\/(?:[^@/?#]*@)?(\[[^\]]*\]|[^/:?#]*)/i.exec(url.trim());
  return match?.[1] ?? '';
}

/** The sentence for an address the system could not use at all (unparsable, or no such name). */
export function unusableAddress(host: string, message: string): string | null {
  if (INVALID_URL.test(message)) {
    if (host === '' || /\b(no|empty) host\b/i.test(message)) return LAN_FAILURE_TEXTS.noHost;
    return /port/i.test(message) ? LAN_FAILURE_TEXTS.badPort(host) : LAN_FAILURE_TEXTS.notAnAddress(host);
  }
  if (UNRESOLVED.test(message)) return host === '' ? LAN_FAILURE_TEXTS.noHost : LAN_FAILURE_TEXTS.unknownName(host);
  return null;
}

/** A device's failure in words: the system's error numbers left out. */
export const withoutOsErrors = (message: string) => message.replace(OS_ERROR, '');

const UNREACHABLE =
  /failed to connect|ECONNREFUSED|Connection refused|connect timed out|Unable to resolve host|No route to host|EHOSTUNREACH|ENETUNREACH|Network is unreachable/i;
const TIMED_OUT = /timed out|timeout|SocketTimeout/i;
const AFTER_MS = /\s*\bafter\s+(\d+(?:\.\d+)?)\s*ms\b/i;

function hostOf(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return '';
  }
}

function plural(n: number, unit: string): string {
  return `${n} ${unit}${n === 1 ? '' : 's'}`;
}

/** "3 seconds", "2 minutes": whole minutes from one minute on, else whole seconds, at least 1. */
export function readableDuration(ms: number): string {
  if (ms >= 60000) return plural(Math.round(ms / 60000), 'minute');
  return plural(Math.max(1, Math.round(ms / 1000)), 'second');
}

export function friendlyFetchError(url: string, error: unknown): string {
  const message = withoutOsErrors(messageOf(error));
  // An unparsable address has no host to name; "the device" reads better than a gap.
  const host = typedHostOf(url) || hostOf(url);
  const unusable = unusableAddress(host, message);
  if (unusable !== null) return unusable;
  const after = AFTER_MS.exec(message);
  const duration = after ? readableDuration(Number(after[1])) : null;

  if (UNREACHABLE.test(message)) {
    return `Couldn’t reach ${host || 'the device'}${duration ? ` — no answer in ${duration}` : ''}.`;
  }
  if (TIMED_OUT.test(message)) {
    return `${host || 'The device'} didn’t answer ${duration ? `in ${duration}` : 'in time'}.`;
  }
  const rest = message.replace(AFTER_MS, duration ? ` after ${duration}` : '').trim();
  return rest || `Couldn’t reach ${host || 'the device'}.`;
}
