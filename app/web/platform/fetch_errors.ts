// Turns the low-level failure of a LAN request into one sentence a person can act on.

import {messageOf} from '../base/errors';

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
  const message = messageOf(error);
  // An unparsable address has no host to name; "the device" reads better than a gap.
  const host = hostOf(url);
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
