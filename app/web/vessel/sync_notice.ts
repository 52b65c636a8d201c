// What the sync banner shows: the last conflict or background sync failure, until dismissed.
// The vessel sync puts its conflicts here; the banner also puts every "cloud_sync_error" here.

import {useSyncExternalStore} from 'react';

let notice: string | null = null;
const listeners = new Set<() => void>();

function changed(next: string | null): void {
  if (next === notice) return;
  notice = next;
  for (const listener of [...listeners]) listener();
}

export function showSyncNotice(text: string): void {
  if (text.trim() !== '') changed(text);
}

export function dismissSyncNotice(): void {
  changed(null);
}

export function currentSyncNotice(): string | null {
  return notice;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useSyncNotice(): string | null {
  return useSyncExternalStore(subscribe, currentSyncNotice);
}
