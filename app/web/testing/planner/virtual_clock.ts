// A clock for the planner's tests: pacing waits pass at once by moving virtual time on, and
// time-outs fire when virtual time reaches them (by those waits or by `advance`).

import type {PlannerClock} from '../../planner/charts/chart_env';

export class VirtualClock implements PlannerClock {
  private time = 1_700_000_000_000;
  private timers: {at: number; fire: () => void}[] = [];
  /** Every pacing wait asked for, in order. */
  readonly sleeps: number[] = [];

  now(): number {
    return this.time;
  }

  async sleep(ms: number): Promise<void> {
    this.sleeps.push(ms);
    this.advance(Math.max(0, ms));
  }

  timer(ms: number) {
    let fire = () => {};
    const fired = new Promise<void>((resolve) => {
      fire = resolve;
    });
    const entry = {at: this.time + ms, fire};
    this.timers.push(entry);
    return {
      fired,
      clear: () => {
        this.timers = this.timers.filter((t) => t !== entry);
      },
    };
  }

  advance(ms: number): void {
    this.time += ms;
    const due = this.timers.filter((t) => t.at <= this.time);
    this.timers = this.timers.filter((t) => t.at > this.time);
    for (const t of due) t.fire();
  }

  get pendingTimers(): number {
    return this.timers.length;
  }
}
