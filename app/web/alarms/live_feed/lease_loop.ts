// The watch lease's renewal loop: once a minute while someone is actively looking at a live screen
// (the view wants it, the page is visible and focused, and somebody touched it within the hour),
// five minutes after a refusal; at most one request in flight. The live lease's end is one value
// for the page.

import type {LeaseAnswer} from '../../hub/hub_watch';

export const LEASE_INTERVAL_MS = 60000;
export const LEASE_RETRY_MS = 300000;
export const IDLE_LIMIT_MS = 3600000;

let leaseUntil = 0;

export const isLeaseLive = (now: number = Date.now()): boolean => leaseUntil > now;
export const setLeaseUntil = (until: number): void => {
  leaseUntil = until;
};

export interface LeaseLoopOptions {
  send: () => Promise<LeaseAnswer>;
  onAnswer: (answer: LeaseAnswer) => void;
  clock?: () => number;
}

export interface LeaseLoop {
  setActive(active: boolean): void;
  setVisible(visible: boolean): void;
  setFocused(focused: boolean): void;
  interaction(): void;
  stop(): void;
  readonly last: LeaseAnswer | null;
  readonly sends: number;
}

export function createLeaseLoop({send, onAnswer, clock = Date.now}: LeaseLoopOptions): LeaseLoop {
  let active = false;
  let visible = true;
  let focused = true;
  let lastInteractionAt = clock();
  let lastSentAt = 0;
  let interval = LEASE_INTERVAL_MS;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let inFlight = false;
  let stopped = false;
  let last: LeaseAnswer | null = null;
  let sends = 0;

  const eligible = () => active && visible && focused && clock() - lastInteractionAt < IDLE_LIMIT_MS;

  const schedule = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    if (stopped || !eligible()) return;
    const delay = lastSentAt + interval - clock();
    if (delay <= 0) void sendNow();
    else
      timer = setTimeout(() => {
        timer = undefined;
        if (eligible()) void sendNow();
        else schedule();
      }, delay);
  };

  async function sendNow(): Promise<void> {
    if (stopped || inFlight) return;
    inFlight = true;
    lastSentAt = clock();
    sends += 1;
    let answer: LeaseAnswer;
    try {
      answer = await send();
    } catch {
      answer = {ok: false, reason: 'error'};
    }
    inFlight = false;
    last = answer;
    onAnswer(answer);
    interval = answer.ok ? LEASE_INTERVAL_MS : LEASE_RETRY_MS;
    schedule();
  }

  const set = (apply: () => boolean) => {
    if (apply()) schedule();
  };

  return {
    setActive: (next) =>
      set(() => {
        const changed = next !== active;
        active = next;
        return changed;
      }),
    setVisible: (next) =>
      set(() => {
        const changed = next !== visible;
        visible = next;
        return changed;
      }),
    setFocused: (next) =>
      set(() => {
        const changed = next !== focused;
        focused = next;
        return changed;
      }),
    interaction() {
      const wasEligible = eligible();
      lastInteractionAt = clock();
      if (!wasEligible || timer === undefined) schedule();
    },
    stop() {
      stopped = true;
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
    },
    get last() {
      return last;
    },
    get sends() {
      return sends;
    },
  };
}
