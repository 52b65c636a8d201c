// A Google or Apple sign-in in progress holds the app back (for at most 15 minutes) until the
// sign-in screen has finished its checks; a federated account created a moment ago stays marked
// until the person confirms it.

import {emitWindowEvent} from '../base/events';
import {localStore, sessionStore} from '../base/storage';

const PENDING_KEY = 'ovik_federated_signin_pending';
const UNCONFIRMED_KEY = 'lt_unconfirmed_signup';
export const PENDING_LIMIT_MS = 900000;

export function markFederatedPending(now: number = Date.now()): void {
  sessionStore.setText(PENDING_KEY, String(now));
}

/** A federated sign-in started less than 15 minutes ago has not finished its checks. */
export function isFederatedPending(now: number = Date.now()): boolean {
  const started = Number(sessionStore.text(PENDING_KEY) ?? Number.NaN);
  return Number.isFinite(started) && now - started < PENDING_LIMIT_MS;
}

/** The checks are done: the sign-in watcher looks at the user again. */
export function endFederatedPending(): void {
  sessionStore.remove(PENDING_KEY);
  emitWindowEvent('federated_signin_resolved');
}

export function unconfirmedSignup(): string | null {
  return localStore.text(UNCONFIRMED_KEY) || null;
}

export function markUnconfirmedSignup(uid: string): void {
  localStore.setText(UNCONFIRMED_KEY, uid);
}

export function clearUnconfirmedSignup(): void {
  localStore.remove(UNCONFIRMED_KEY);
}
