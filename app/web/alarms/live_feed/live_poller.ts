// The long-poll loop on the hub's live position: one request at a time, the next 2 s after an
// answer began, a minute after the hub was unreachable and ten minutes after it said it does not
// offer the feed or refused the key. It runs only while wanted and while the page is visible.
// Each request names the revision of the last answer (its `seq`): the hub counts recorded fixes,
// and holds a request whose revision is current until the next one, so a new fix arrives as soon
// as the hub has it. Before any answer, or after one without a revision, nothing is named and the
// hub answers at once.

import {isRecord} from '../../base/json';
import type {GpsLiveAnswer} from '../../hub/hub_client';
import {type Heartbeat, type LiveFix, readLiveReply} from './live_reply';

export const LIVE_SPACING_MS = 2000;
export const UNREACHABLE_DELAY_MS = 60000;
export const REFUSED_DELAY_MS = 600000;

export interface LivePollerOptions {
  /** `since`: the revision the last answer carried; undefined when none did. */
  poll: (since: number | undefined) => Promise<GpsLiveAnswer>;
  onFix: (fix: LiveFix) => void;
  onHeartbeat: (heartbeat: Heartbeat) => void;
  clock?: () => number;
}

export interface LivePoller {
  setActive(active: boolean): void;
  setVisible(visible: boolean): void;
  stop(): void;
  readonly polls: number;
}

/** The answer's revision: a whole number from 0, else none. */
function revisionOf(body: unknown): number | undefined {
  const seq = isRecord(body) ? body.seq : undefined;
  return typeof seq === 'number' && Number.isSafeInteger(seq) && seq >= 0 ? seq : undefined;
}

export function createLivePoller({poll, onFix, onHeartbeat, clock = Date.now}: LivePollerOptions): LivePoller {
  let active = false;
  let visible = true;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let inFlight = false;
  let stopped = false;
  let since: number | undefined;
  let polls = 0;

  const running = () => !stopped && active && visible;
  const cancel = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  const schedule = (delay: number) => {
    cancel();
    if (running()) timer = setTimeout(pollOnce, Math.max(0, delay));
  };

  async function pollOnce(): Promise<void> {
    timer = undefined;
    if (!running() || inFlight) return;
    inFlight = true;
    polls += 1;
    const startedAt = clock();
    let answer: GpsLiveAnswer;
    try {
      answer = await poll(since);
    } catch {
      answer = {kind: 'unreachable'};
    }
    inFlight = false;
    if (answer.kind === 'data') {
      since = revisionOf(answer.body);
      const {fix, hb} = readLiveReply(answer.body, clock());
      if (fix) onFix(fix);
      if (hb) onHeartbeat(hb);
    }
    if (answer.kind === 'data' || answer.kind === 'empty') schedule(startedAt + LIVE_SPACING_MS - clock());
    else if (answer.kind === 'unreachable') schedule(UNREACHABLE_DELAY_MS);
    else schedule(REFUSED_DELAY_MS);
  }

  const changed = (wasRunning: boolean) => {
    if (running() && !wasRunning && !inFlight && timer === undefined) void pollOnce();
    else if (!running()) cancel();
  };

  return {
    setActive(next) {
      if (next === active) return;
      const was = running();
      active = next;
      changed(was);
    },
    setVisible(next) {
      if (next === visible) return;
      const was = running();
      visible = next;
      changed(was);
    },
    stop() {
      stopped = true;
      cancel();
    },
    get polls() {
      return polls;
    },
  };
}
