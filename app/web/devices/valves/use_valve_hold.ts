// A valve view's held command: the relay keeps a command for a hub that is offline; this follows it
// while the page is visible until it is delivered, expires, fails, is cancelled or replaced, offers
// cancelling, and picks up a pending hold again after a reload.

import {useCallback, useEffect, useRef, useState} from 'react';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {
  cancelHeldValveCommand,
  type HeldValveCommand,
  isHeldPending,
  listHeldValveCommands,
  readHeldValveCommand,
} from '../../hub/valve_commands';
import {resultError, type ValveLog} from './command_road';
import {closeSentThroughHub, HOLD_CANCELLED, HOLD_EXPIRED, HOLD_FAILED, HOLD_SUPERSEDED, HOLD_WAITING} from './texts';

export type HoldDisplay =
  | null
  | {kind: 'waiting'; id: string; action: 'open' | 'close'; until: number; cancelling: boolean}
  | {kind: 'expired' | 'failed' | 'cancelled' | 'superseded'; action: 'open' | 'close'};

export const HOLD_POLL_MS = 2000;
export const HOLD_ERROR_BACKOFF_MS = 5000;
export const HOLD_WAIT_SECS = 25;

interface Current {
  held: HeldValveCommand;
  onDelivered: (view: HeldValveCommand) => void;
  onEnded: () => void;
  loop: boolean;
}

export interface ValveHoldOptions {
  vid: string;
  devId: string;
  recover: boolean;
  log: ValveLog;
  onRecoveredDelivered: () => void;
  cloud?: CloudCallOptions;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function useValveHold({vid, devId, recover, log, onRecoveredDelivered, cloud = {}}: ValveHoldOptions) {
  const [display, setDisplay] = useState<HoldDisplay>(null);
  const current = useRef<Current | null>(null);
  const mounted = useRef(true);
  const latest = useRef({vid, log, onRecoveredDelivered, cloud});
  latest.current = {vid, log, onRecoveredDelivered, cloud};

  const settle = useCallback((entry: Current, view: HeldValveCommand) => {
    if (current.current !== entry) return;
    const {log: write} = latest.current;
    const state = view.state;
    if (state === 'held' || state === 'sending') return;
    current.current = null;
    const action = entry.held.action;
    switch (state) {
      case 'delivered':
        setDisplay(null);
        entry.onDelivered(view);
        return;
      case 'expired':
        setDisplay({kind: 'expired', action});
        write('danger', HOLD_EXPIRED);
        break;
      case 'failed':
        setDisplay({kind: 'failed', action});
        write('danger', HOLD_FAILED);
        break;
      case 'cancelled':
        setDisplay({kind: 'cancelled', action});
        write('info', HOLD_CANCELLED);
        break;
      case 'superseded':
        setDisplay({kind: 'superseded', action});
        write('info', HOLD_SUPERSEDED);
        break;
    }
    entry.onEnded();
  }, []);

  const clearUnknown = useCallback((entry: Current) => {
    if (current.current !== entry) return;
    current.current = null;
    setDisplay(null);
    entry.onEnded();
  }, []);

  const follow = useCallback(
    async (entry: Current) => {
      if (entry.loop) return;
      entry.loop = true;
      try {
        while (mounted.current && current.current === entry && !document.hidden) {
          const began = Date.now();
          const read = await readHeldValveCommand(
            latest.current.vid,
            entry.held.id,
            HOLD_WAIT_SECS,
            latest.current.cloud,
          );
          if (current.current !== entry) return;
          if (read.kind === 'unknown') return clearUnknown(entry);
          if (read.kind === 'view' && !isHeldPending(read.view)) return settle(entry, read.view);
          await sleep(read.kind === 'error' ? HOLD_ERROR_BACKOFF_MS : Math.max(0, HOLD_POLL_MS - (Date.now() - began)));
        }
      } finally {
        entry.loop = false;
      }
    },
    [settle, clearUnknown],
  );

  /** Follows a held command; resolves with its delivered view, or null when it ended otherwise. */
  const track = useCallback(
    (held: HeldValveCommand): Promise<HeldValveCommand | null> =>
      new Promise((resolve) => {
        latest.current.log('info', HOLD_WAITING);
        const entry: Current = {
          held,
          onDelivered: (view) => resolve(view),
          onEnded: () => resolve(null),
          loop: false,
        };
        const previous = current.current;
        current.current = entry;
        previous?.onEnded();
        setDisplay({kind: 'waiting', id: held.id, action: held.action, until: held.until ?? 0, cancelling: false});
        void follow(entry);
      }),
    [follow],
  );

  const cancel = useCallback(async () => {
    const entry = current.current;
    if (!entry) return;
    setDisplay((d) => (d?.kind === 'waiting' ? {...d, cancelling: true} : d));
    const endCancelling = () => setDisplay((d) => (d?.kind === 'waiting' ? {...d, cancelling: false} : d));
    const answer = await cancelHeldValveCommand(latest.current.vid, entry.held.id, latest.current.cloud);
    if (current.current !== entry) return;
    if (answer.kind === 'cancelled') {
      settle(entry, answer.view ?? {...entry.held, state: 'cancelled'});
      return;
    }
    if (answer.kind === 'unknown') return clearUnknown(entry);
    if (answer.kind === 'error') return endCancelling();
    const read = await readHeldValveCommand(latest.current.vid, entry.held.id, 0, latest.current.cloud);
    if (current.current !== entry) return;
    if (read.kind === 'unknown') return clearUnknown(entry);
    if (read.kind === 'view' && !isHeldPending(read.view)) return settle(entry, read.view);
    endCancelling();
    void follow(entry);
  }, [settle, clearUnknown, follow]);

  const dismiss = useCallback(() => setDisplay((d) => (d?.kind === 'waiting' ? d : null)), []);

  useEffect(() => {
    mounted.current = true;
    const visible = () => {
      if (!document.hidden && current.current) void follow(current.current);
    };
    document.addEventListener('visibilitychange', visible);
    return () => {
      mounted.current = false;
      document.removeEventListener('visibilitychange', visible);
      current.current = null;
    };
  }, [follow]);

  const recovered = useRef(false);
  useEffect(() => {
    if (!recover || recovered.current) return;
    const attempt = () => {
      if (recovered.current || document.hidden || current.current) return;
      recovered.current = true;
      void listHeldValveCommands(latest.current.vid, latest.current.cloud).then((holds) => {
        const mine = holds.filter((h) => h.devId === devId && isHeldPending(h)).sort((a, b) => b.heldAt - a.heldAt)[0];
        if (!mine || !mounted.current || current.current) return;
        void track(mine).then((view) => {
          if (!view) return;
          const error = resultError(view);
          if (error === null) latest.current.log('success', closeSentThroughHub(view.action));
          else latest.current.log('danger', error);
          latest.current.onRecoveredDelivered();
        });
      });
    };
    attempt();
    document.addEventListener('visibilitychange', attempt);
    return () => document.removeEventListener('visibilitychange', attempt);
  }, [recover, devId, track]);

  return {display, track, cancel, dismiss};
}
