// A valve card's part in a flood: it closes its valve once per spell of floods (whichever road
// reported it, whichever section is shown) unless the hub holds every flood and so closes the
// valves itself, tells the flood alarm where that close stands, and while a flood goes on tries a
// close that failed again every 15 s. Where the hub's own close stands goes in the valve's log,
// one line each time it changes.

import {useEffect, useRef} from 'react';

import {type CloseState, claimFloodClose, reportValveClose, type ValveClose} from '../flood/flood_alarm';
import {closeLine} from '../flood/texts';
import {useFloodView} from '../flood/use_flood';
import type {FloodCloseView, RunControlView, ValveRunControl} from './run_control';
import {FLOOD_RETRY, hubFloodClose} from './texts';

export const FLOOD_RETRY_MS = 15000;

const STATES: Record<FloodCloseView['state'], CloseState> = {
  sending: 'asked',
  sent: 'sent',
  confirmed: 'closed',
  failed: 'failed',
};

/** Answers whether a flood goes on, and where this valve's close for it stands. */
export function useFloodClose(
  dev: string,
  name: string,
  control: ValveRunControl,
  run: RunControlView,
): {flooding: boolean; close: ValveClose | undefined} {
  const flood = useFloodView();
  const active = flood.floods.length > 0;
  const spell = flood.spell;
  const hubCloses = active && flood.floods.every((f) => f.roads.includes('hub'));
  useEffect(() => {
    if (active && spell > 0 && !hubCloses && claimFloodClose(dev)) void control.stopRun('flood');
  }, [active, spell, hubCloses, dev, control]);

  const shown = flood.closes.get(dev);
  const hubLine = active && shown?.by === 'hub' ? closeLine(name, shown) : null;
  const logged = useRef<string | null>(null);
  useEffect(() => {
    if (hubLine === null || hubLine === logged.current || !shown) return;
    logged.current = hubLine;
    control.log(
      shown.state === 'closed' ? 'success' : shown.state === 'sent' ? 'warning' : 'danger',
      hubFloodClose(hubLine),
    );
  }, [hubLine, shown, control]);

  const close = run.floodClose;
  useEffect(() => {
    if (close)
      reportValveClose(dev, {
        by: 'page',
        state: STATES[close.state],
        detail: close.detail,
        attempts: 0,
        nextTryAt: null,
        at: close.at,
      });
  }, [close, dev]);

  const failed = close?.state === 'failed';
  useEffect(() => {
    if (!failed || !active) return;
    const timer = setTimeout(() => {
      control.log('info', FLOOD_RETRY);
      void control.stopRun('flood');
    }, FLOOD_RETRY_MS);
    return () => clearTimeout(timer);
  }, [failed, active, control]);
  return {flooding: active, close: flood.closes.get(dev)};
}
