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
  const [now, setNow] = useState(clock);
  const key = events.join(',');
  useEffect(() => {
    const refresh = () => setNow(clock());
    const stops = key.split(',').map((name) => onWindowEvent(name as WindowEventName, refresh));
    const timer = tickMs > 0 ? setInterval(refresh, tickMs) : undefined;
    return () => {
      for (const stop of stops) stop();
      if (timer !== undefined) clearInterval(timer);
    };
  }, [clock, tickMs, key]);
  return now;
}
