// Re-renders a watch view on every change it shows (a new position, a watch armed elsewhere, a
// trip or a voyage) and, where it counts time, on a tick; answers the time of the render.

import {useEffect, useState} from 'react';

import type {WindowEventName} from '../../base/events';
import {onWindowEvent} from '../../base/events';

const DEFAULT_EVENTS: readonly WindowEventName[] = ['settings_updated', 'watch_alarm_changed'];

export function useWatchView(
  clock: () => number = Date.now,
  tickMs = 0,
  events: readonly WindowEventName[] = DEFAULT_EVENTS,
): number {
  // A counter beside the time: a change re-renders even when the clock stands still.
  const [{now}, setView] = useState(() => ({now: clock(), revision: 0}));
  const key = events.join(',');
  useEffect(() => {
    const refresh = () => setView((view) => ({now: clock(), revision: view.revision + 1}));
    const stops = key.split(',').map((name) => onWindowEvent(name as WindowEventName, refresh));
    const timer = tickMs > 0 ? setInterval(refresh, tickMs) : undefined;
    return () => {
      for (const stop of stops) stop();
      if (timer !== undefined) clearInterval(timer);
    };
  }, [clock, tickMs, key]);
  return now;
}
