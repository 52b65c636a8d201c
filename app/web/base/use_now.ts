// The time an age on screen is counted from, moving on while the screen is open: one shared tick
// for every screen, so that two ages side by side ("3 min ago", "Last fix 3 min ago") are read at
// the same moment and never disagree. A screen that needs seconds keeps its own faster tick.

import {useSyncExternalStore} from 'react';

/** Ages read in minutes (after "just now"): a few seconds late at most. */
export const AGE_TICK_MS = 5000;

const listeners = new Set<() => void>();
let ticks = 0;
let timer: ReturnType<typeof setInterval> | undefined;

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  timer ??= setInterval(() => {
    ticks++;
    for (const each of [...listeners]) each();
  }, AGE_TICK_MS);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };
}

const snapshot = () => ticks;

/** The time now by `clock`, read again on every shared tick. */
export function useNow(clock: () => number = Date.now): number {
  useSyncExternalStore(subscribe, snapshot, snapshot);
  return clock();
}
