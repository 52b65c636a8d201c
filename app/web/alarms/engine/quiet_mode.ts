// The signed-in user's quiet mode: one value for the whole page, read by every alarm at the moment
// it sounds. It follows the account document while someone is signed in and is standard otherwise;
// each change to a different value is announced with "quiet_mode_changed".

import {emitWindowEvent} from '../../base/events';
import {setQuietMode} from '../../cloud/account_document';
import {memberToken} from '../../cloud/cloud_call';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {onFeedSnapshot} from '../../cloud/listeners';
import {cloudSession} from '../../cloud/session';
import {QUIET_MODE_LABELS, SIGN_IN_FIRST} from './texts';

export type QuietMode = 'all' | 'non_emergency' | 'standard';

/** In the order the Quiet Mode screen offers them. */
export const QUIET_MODES: readonly QuietMode[] = ['all', 'non_emergency', 'standard'];

// Every mode has its label in the texts.
QUIET_MODE_LABELS satisfies Readonly<Record<QuietMode, string>>;

/** The categories that "Silence non-Emergency alarms" still lets through. */
export const EMERGENCY_CATEGORIES: ReadonlySet<string> = new Set(['flood', 'security', 'security_zone', 'anchor']);

let current: QuietMode = 'standard';

/** A stored or sent value as a mode: anything unknown, or nothing, is standard. */
export function normaliseQuietMode(value: unknown): QuietMode {
  return value === 'all' || value === 'non_emergency' ? value : 'standard';
}

export function currentQuietMode(): QuietMode {
  return current;
}

export function setCurrentQuietMode(mode: unknown): void {
  const next = normaliseQuietMode(mode);
  if (next === current) return;
  current = next;
  emitWindowEvent('quiet_mode_changed');
}

export function isCategorySilenced(category: string): boolean {
  if (current === 'all') return true;
  if (current === 'non_emergency') return !EMERGENCY_CATEGORIES.has(category);
  return false;
}

/**
 * Saves the mode in the account document and, once the cloud took it, makes it current. A
 * refusal leaves the current mode as it was and reaches the caller.
 */
export async function saveQuietMode(mode: QuietMode, options: CloudCallOptions = {}): Promise<void> {
  const token = await memberToken(options);
  if (!token) throw new Error(SIGN_IN_FIRST);
  const next = normaliseQuietMode(mode);
  await setQuietMode(next, {...options, getIdToken: async () => token});
  setCurrentQuietMode(next);
}

/**
 * Keeps the quiet mode in step with the account document of `uid` (the signed-in user by
 * default) for as long as it runs; nobody signed in, or the end of the service, means standard.
 */
export function startQuietModeService(uid: string | null = cloudSession().uid()): () => void {
  if (!uid) {
    setCurrentQuietMode('standard');
    return () => {};
  }
  const stop = onFeedSnapshot(`users/${uid}`, (snapshot) => setCurrentQuietMode(snapshot.data()?.quietMode));
  return () => {
    stop();
    setCurrentQuietMode('standard');
  };
}
