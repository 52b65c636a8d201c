// Repeats a read that only a person looking at the page needs: at once, then every period while
// the page is shown; nothing while it is hidden; one read as soon as it is shown again, and the
// period from there. Watches that must go on behind a hidden page keep plain timers.

import {useEffect} from 'react';

const hidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden';

/**
 * Starts the repeat; the returned function stops it. With `atOnce` false the first read waits
 * for the first period (or for the page to be shown again).
 */
export function visibleInterval(read: () => void, periodMs: number, atOnce = true): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const run = () => {
    read();
    timer ??= setInterval(read, periodMs);
  };
  const pause = () => {
    clearInterval(timer);
    timer = undefined;
  };
  const follow = () => {
    if (hidden()) pause();
    else if (timer === undefined) run();
  };
  if (!hidden()) {
    if (atOnce) run();
    else timer = setInterval(read, periodMs);
  }
  document.addEventListener('visibilitychange', follow);
  return () => {
    pause();
    document.removeEventListener('visibilitychange', follow);
  };
}

/**
 * The repeat for a screen, from mount to unmount; `read` null (or a period of 0 or less) reads
 * nothing. A new `read` or period starts it again with a read at once, so callers keep `read`
 * stable (useCallback) over what should not cause one.
 */
export function useVisibleInterval(read: (() => void) | null, periodMs: number, atOnce = true): void {
  useEffect(() => {
    if (!read || periodMs <= 0) return;
    return visibleInterval(read, periodMs, atOnce);
  }, [read, periodMs, atOnce]);
}
