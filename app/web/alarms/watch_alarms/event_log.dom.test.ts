// The per-device event log: newest first, 50 at most, and whatever cannot be read is empty.

import {describe, expect, it} from 'vitest';

import {appendEventLog, readEventLog, watchLogId} from './event_log';

describe('an event log', () => {
  it('puts each line first and drops the oldest at the 51st', () => {
    for (let i = 1; i <= 51; i++) appendEventLog('valve-1', {ts: i, type: 'info', message: `line ${i}`});
    const log = readEventLog('valve-1');
    expect(log).toHaveLength(50);
    expect(log[0]).toEqual({ts: 51, type: 'info', message: 'line 51'});
    expect(log.at(-1)?.message).toBe('line 2');
    expect(JSON.parse(localStorage.getItem('lt_event_log_valve-1') ?? '[]')).toHaveLength(50);
  });

  it.each([
    ['unreadable text', '{not json'],
    ['an object', '{"ts": 1}'],
    ['a number', '42'],
  ])('reads %s as empty', (_what, stored) => {
    localStorage.setItem('lt_event_log_x', stored);
    expect(readEventLog('x')).toEqual([]);
    appendEventLog('x', {ts: 5, type: 'warning', message: 'Low battery'});
    expect(readEventLog('x')).toEqual([{ts: 5, type: 'warning', message: 'Low battery'}]);
  });

  it('keeps each vessel’s watches in a log of their own', () => {
    expect(watchLogId('v_abc123def')).toBe('watch-v_abc123def');
  });
});
