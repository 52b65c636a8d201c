import {afterEach, describe, expect, it, vi} from 'vitest';

import {DoublingSchedule, PAGE_CLOCK, reconnectDelay} from './backoff';

describe('the reconnect delay', () => {
  const cases: [number, boolean, number, number, number][] = [
    // attempt, after a restart, lowest (random 0), middle (0.5), highest (random → 1)
    [0, false, 700, 1000, 1300],
    [1, false, 1400, 2000, 2600],
    [3, false, 5600, 8000, 10400],
    [4, false, 11200, 16000, 20800],
    [5, false, 21000, 30000, 39000],
    [12, false, 21000, 30000, 39000],
    [0, true, 350, 500, 650],
    [6, true, 350, 500, 650],
  ];
  it.each(cases)('attempt %i (restart %s) waits %i..%i ms', (attempt, restart, low, mid, high) => {
    expect(reconnectDelay(attempt, () => 0, restart)).toBe(low);
    expect(reconnectDelay(attempt, () => 0.5, restart)).toBe(mid);
    expect(reconnectDelay(attempt, () => 0.9999999, restart)).toBe(high);
  });

  it('is whole milliseconds', () => {
    expect(Number.isInteger(reconnectDelay(2, () => 0.123456))).toBe(true);
  });
});

describe('a doubling schedule', () => {
  afterEach(() => vi.useRealTimers());

  it('doubles each time it is scheduled again, up to ten minutes, and starts over when reset', () => {
    vi.useFakeTimers();
    const schedule = new DoublingSchedule(30000, PAGE_CLOCK);
    const fired: number[] = [];
    const waits = [];
    for (let i = 0; i < 7; i++) waits.push(schedule.schedule(() => fired.push(Date.now())));
    expect(waits).toEqual([30000, 60000, 120000, 240000, 480000, 600000, 600000]);
    // Scheduling again cancelled the earlier timers: only the last one fires.
    vi.advanceTimersByTime(600000);
    expect(fired).toHaveLength(1);
    schedule.reset();
    expect(schedule.schedule(() => {})).toBe(30000);
    schedule.cancel();
    expect(schedule.pending).toBe(false);
  });
});
