// The watch leases asked over the feed: one pending ask per vessel, settled by the cloud's
// acknowledgement, by a newer ask for the same vessel ("superseded"), by a 10 s deadline
// ("timeout"), or by the connection's end ("closed").

import type {TimerClock} from './backoff';
import type {LeaseAck} from './frames';

export const LEASE_DEADLINE_MS = 10000;

export interface LeaseAnswer {
  ok: boolean;
  leaseUntil?: number;
  disabled?: boolean;
  error?: string;
}

interface PendingLease {
  resolve(answer: LeaseAnswer): void;
  timer: ReturnType<typeof setTimeout>;
}

export class FeedLeases {
  private readonly pending = new Map<string, PendingLease>();

  constructor(private readonly clock: TimerClock) {}

  /** Asks (through `send`) for a vessel's lease; a pending ask for it is superseded. */
  ask(vid: string, send: () => void): Promise<LeaseAnswer> {
    this.settle(vid, {ok: false, error: 'superseded'});
    return new Promise((resolve) => {
      const timer = this.clock.setTimeout(() => this.settle(vid, {ok: false, error: 'timeout'}), LEASE_DEADLINE_MS);
      this.pending.set(vid, {resolve, timer});
      send();
    });
  }

  /** The cloud's acknowledgement of a vessel's lease. */
  acknowledged(ack: LeaseAck): void {
    const {t: _t, vid, ...answer} = ack;
    this.settle(vid, answer);
  }

  /** Every pending ask ends with the same error. */
  answerAll(error: string): void {
    for (const vid of [...this.pending.keys()]) this.settle(vid, {ok: false, error});
  }

  private settle(vid: string, answer: LeaseAnswer): void {
    const pending = this.pending.get(vid);
    if (!pending) return;
    this.pending.delete(vid);
    this.clock.clearTimeout(pending.timer);
    pending.resolve(answer);
  }
}
