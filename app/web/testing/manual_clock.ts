// A clock whose time moves only when the test says, for code that takes a TimerClock while its
// sockets are real: waits for events follow the real connection, and back-offs pass at once.

import type {TimerClock} from '../cloud/feed/backoff';

type Timer = ReturnType<typeof setTimeout>;

export class ManualClock implements TimerClock {
  private time = 1_700_000_000_000;
  private nextId = 1;
  private readonly timers = new Map<number, {at: number; fire: () => void}>();
  /** Every wait asked for, in order. */
  readonly waits: number[] = [];

  now(): number {
    return this.time;
  }

  setTimeout(fire: () => void, ms: number): Timer {
    const id = this.nextId++;
    this.waits.push(ms);
    this.timers.set(id, {at: this.time + Math.max(0, ms), fire});
    return id as unknown as Timer;
  }

  clearTimeout(timer: Timer): void {
    this.timers.delete(timer as unknown as number);
  }

  /** Moves time on by `ms`, firing every timer that falls due, in order, also those set meanwhile. */
  advance(ms: number): void {
    const until = this.time + ms;
    for (;;) {
      const due = [...this.timers].filter(([, t]) => t.at <= until).sort(([, a], [, b]) => a.at - b.at)[0];
      if (!due) break;
      this.timers.delete(due[0]);
      this.time = Math.max(this.time, due[1].at);
      due[1].fire();
    }
    this.time = until;
  }
}
