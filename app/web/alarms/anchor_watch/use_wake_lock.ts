// Keeps the screen awake while a watch screen is shown: a screen wake lock asked for whenever the
// page is visible (the browser drops it when hidden) and released when the screen goes.

import {useEffect} from 'react';

interface WakeLockHandle {
  release(): Promise<void>;
}

export function useWakeLock(): void {
  useEffect(() => {
    const wakeLock = (navigator as {wakeLock?: {request(type: 'screen'): Promise<WakeLockHandle>}}).wakeLock;
    if (!wakeLock) return;
    let held: WakeLockHandle | null = null;
    let gone = false;
    const ask = () => {
      if (document.visibilityState !== 'visible') return;
      wakeLock
        .request('screen')
        .then((lock) => {
          if (gone) void lock.release().catch(() => {});
          else held = lock;
        })
        // Refused (power saving, no permission): the screen may dim; the watch goes on.
        .catch(() => {});
    };
    ask();
    document.addEventListener('visibilitychange', ask);
    return () => {
      gone = true;
      document.removeEventListener('visibilitychange', ask);
      void held?.release().catch(() => {});
    };
  }, []);
}
