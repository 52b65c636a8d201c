// The feed's waits: the reconnect delay after a close, and the doubling re-subscribe schedules of a
// topic that the cloud left incomplete or failed to read.

export const RECONNECT_BASE_MS = 1000;
export const RECONNECT_MAX_MS = 30000;
export const RESTART_FIRST_MS = 500;
export const JITTER_LOW = 0.7;
export const JITTER_HIGH = 1.3;

/**
 * The wait before reconnect attempt `attempt` (0 for the first): 1 s doubling to 30 s, times a
 * random factor 0.7..1.3, whole milliseconds. A close saying the cloud restarts waits 500 ms first.
 */
export function reconnectDelay(attempt: number, random: () => number, afterRestart = false): number {
  const base = afterRestart ? RESTART_FIRST_MS : Math.min(RECONNECT_MAX_MS, RECONNECT_BASE_MS * 2 ** attempt);
  return Math.round(base * (JITTER_LOW + (JITTER_HIGH - JITTER_LOW) * random()));
}

export const GAP_RESUBSCRIBE_MS = 30000;
export const ERROR_RESUBSCRIBE_MS = 2000;
export const RESUBSCRIBE_MAX_MS = 10 * 60 * 1000;

/** A timer that waits longer each time it is scheduled again, until it is reset. */
export class DoublingSchedule {
  private delay: number;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly first: number,
    private readonly clock: TimerClock,
  ) {
    this.delay = first;
  }

  /** Runs `fire` after the current delay, cancelling a timer already set, and doubles the delay. */
  schedule(fire: () => void): number {
    this.cancel();
    const wait = this.delay;
    this.timer = this.clock.setTimeout(() => {
      this.timer = undefined;
      fire();
    }, wait);
    this.delay = Math.min(RESUBSCRIBE_MAX_MS, this.delay * 2);
    return wait;
  }

  cancel(): void {
    if (this.timer !== undefined) this.clock.clearTimeout(this.timer);
    this.timer = undefined;
  }

  /** Cancels and starts again from the first delay. */
  reset(): void {
    this.cancel();
    this.delay = this.first;
  }

  get pending(): boolean {
    return this.timer !== undefined;
  }
}

/** The time and timers the feed runs on: the page's by default, a virtual clock in tests. */
export interface TimerClock {
  now(): number;
  setTimeout(fire: () => void, ms: number): ReturnType<typeof setTimeout>;
  clearTimeout(timer: ReturnType<typeof setTimeout>): void;
}

// Read at each call, so that a test's fake timers apply to a feed made before they were installed.
export const PAGE_CLOCK: TimerClock = {
  now: () => Date.now(),
  setTimeout: (fire, ms) => setTimeout(fire, ms),
  clearTimeout: (timer) => clearTimeout(timer),
};
