// A valve card's part in a flood: it closes its valve once per spell of floods (whichever road
// reported it, whichever section is shown), tells the flood alarm where that close stands, and
// while a flood goes on tries a close that failed again every 15 s.

import {useEffect} from 'react';

import {type CloseState, claimFloodClose, reportValveClose, type ValveClose} from '../flood/flood_alarm';
import {useFloodView} from '../flood/use_flood';
import type {FloodCloseView, RunControlView, ValveRunControl} from './run_control';
import {FLOOD_RETRY} from './texts';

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
  control: ValveRunControl,
  run: RunControlView,
): {flooding: boolean; close: ValveClose | undefined} {
  const flood = useFloodView();
  const active = flood.floods.length > 0;
  const spell = flood.spell;
  useEffect(() => {
    if (active && spell > 0 && claimFloodClose(dev)) void control.stopRun('flood');
  }, [active, spell, dev, control]);

  const close = run.floodClose;
  useEffect(() => {
    if (close)
      reportValveClose(dev, {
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
