// The repeat of a screen's read: at once and every period while the page is shown, paused while it
// is hidden, one read when it is shown again.

import {renderHook} from '@testing-library/react';
import {afterEach, beforeEach, expect, it, vi} from 'vitest';

import {setPageVisibility} from '../testing/page_visibility';
import {useVisibleInterval, visibleInterval} from './visible_interval';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

it('reads at once and every period while shown, not while hidden, and once when shown again', () => {
  const read = vi.fn();
  const stop = visibleInterval(read, 1000);
  expect(read).toHaveBeenCalledTimes(1);
  vi.advanceTimersByTime(3000);
  expect(read).toHaveBeenCalledTimes(4);

  setPageVisibility('hidden');
  vi.advanceTimersByTime(60_000);
  expect(read).toHaveBeenCalledTimes(4);

  setPageVisibility('visible');
  expect(read).toHaveBeenCalledTimes(5);
  // A second "shown" while already shown reads nothing more; the period runs from the new read.
  setPageVisibility('visible');
  vi.advanceTimersByTime(999);
  expect(read).toHaveBeenCalledTimes(5);
  vi.advanceTimersByTime(1);
  expect(read).toHaveBeenCalledTimes(6);

  stop();
  setPageVisibility('hidden');
  setPageVisibility('visible');
  vi.advanceTimersByTime(10_000);
  expect(read).toHaveBeenCalledTimes(6);
});

it('waits for a page that starts hidden to be shown before its first read', () => {
  setPageVisibility('hidden');
  const read = vi.fn();
  const stop = visibleInterval(read, 1000);
  vi.advanceTimersByTime(5000);
  expect(read).not.toHaveBeenCalled();
  setPageVisibility('visible');
  expect(read).toHaveBeenCalledTimes(1);
  stop();
});

it('waits for the first period when asked to, and still reads once when shown again', () => {
  const read = vi.fn();
  const stop = visibleInterval(read, 1000, false);
  expect(read).not.toHaveBeenCalled();
  vi.advanceTimersByTime(1000);
  expect(read).toHaveBeenCalledTimes(1);
  setPageVisibility('hidden');
  vi.advanceTimersByTime(5000);
  setPageVisibility('visible');
  expect(read).toHaveBeenCalledTimes(2);
  stop();
});

it('follows the hook: off without a read or a period, again at once with a new read, stopped at unmount', () => {
  const first = vi.fn();
  const second = vi.fn();
  const {rerender, unmount} = renderHook(({read, ms}) => useVisibleInterval(read, ms), {
    initialProps: {read: null as (() => void) | null, ms: 1000},
  });
  vi.advanceTimersByTime(5000);
  rerender({read: first, ms: 0});
  vi.advanceTimersByTime(5000);
  expect(first).not.toHaveBeenCalled();

  rerender({read: first, ms: 1000});
  vi.advanceTimersByTime(1000);
  expect(first).toHaveBeenCalledTimes(2);
  rerender({read: second, ms: 1000});
  expect(second).toHaveBeenCalledTimes(1);
  unmount();
  vi.advanceTimersByTime(5000);
  setPageVisibility('hidden');
  setPageVisibility('visible');
  expect([first.mock.calls.length, second.mock.calls.length]).toEqual([2, 1]);
});
