// A control that acts only on a second press within a few seconds: the first press asks ("Click
// again to …"), the second acts; the question goes by itself when its time is up, or at once on
// Escape or on another control's cancel.

import {useEffect, useState} from 'react';

/** How long the question waits for the second press. */
export const SECOND_PRESS_MS = 4000;

export interface SecondPress {
  /** The first press was made and its time is not up. */
  pending: boolean;
  /** Asks on the first press, runs `action` on the second. */
  press(action: () => void): void;
  cancel(): void;
}

export function useSecondPress(windowMs: number = SECOND_PRESS_MS, clock: () => number = Date.now): SecondPress {
  const [askedAt, setAskedAt] = useState<number | null>(null);
  const pending = askedAt !== null && clock() - askedAt <= windowMs;
  useEffect(() => {
    if (askedAt === null) return;
    const timer = setTimeout(() => setAskedAt(null), Math.max(0, askedAt + windowMs - clock()) + 1);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setAskedAt(null);
    };
    window.addEventListener('keydown', onKey);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('keydown', onKey);
    };
  }, [askedAt, windowMs, clock]);
  return {
    pending,
    press(action) {
      if (askedAt !== null && clock() - askedAt <= windowMs) {
        setAskedAt(null);
        action();
      } else setAskedAt(clock());
    },
    cancel: () => setAskedAt(null),
  };
}
