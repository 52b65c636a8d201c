// What the sync banner shows: the last conflict or background sync failure, until dismissed.
// The vessel sync puts its conflicts here; the banner also puts every "cloud_sync_error" here. A
// failure is taken down again by the next background write that succeeds, since it no longer
// holds; a conflict stays until dismissed, as it says what was kept.

import {useSyncExternalStore} from 'react';

export type SyncNoticeKind = 'conflict' | 'failure';

let notice: {text: string; kind: SyncNoticeKind} | null = null;
const listeners = new Set<() => void>();

function changed(next: {text: string; kind: SyncNoticeKind} | null): void {
  if (next?.text === notice?.text && next?.kind === notice?.kind) return;
  notice = next;
  for (const listener of [...listeners]) listener();
}

export function showSyncNotice(text: string, kind: SyncNoticeKind = 'conflict'): void {
  if (text.trim() !== '') changed({text, kind});
}

export function dismissSyncNotice(): void {
  changed(null);
}

/** A background write went through: a failure shown before is over. */
export function syncSucceeded(): void {
  if (notice?.kind === 'failure') changed(null);
}

export function currentSyncNotice(): string | null {
  return notice?.text ?? null;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useSyncNotice(): string | null {
  return useSyncExternalStore(subscribe, currentSyncNotice);
}
