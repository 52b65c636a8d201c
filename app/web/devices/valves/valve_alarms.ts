// A valve card's alarms: the valve's radio link to its gateway lost for longer than the offline
// threshold, a low gateway battery once per low spell, and the valve opening or closing after the
// first report. A flood is the flood alarm's (devices/flood), heard on every screen with a valve or
// without; the card only closes its valve for it.

import {useEffect, useRef} from 'react';
import type {AlertOptions} from '../../alarms/engine/alarm_engine';
import {currentPresenceMode, isModeAlarmOn} from '../../alarms/presence/presence_modes';
import {setWatchAlarm} from '../../alarms/watch_alarms/watch_alarms';
import {offlineThresholdMs} from '../sensors/readings';
import {
  CLOSED_BODY,
  CLOSED_TITLE,
  LINK_LOST,
  LOW_BATTERY_TITLE,
  lowBatteryBody,
  OPENED_BODY,
  OPENED_TITLE,
  openedAlarmBody,
} from './texts';

export const LINK_CHECK_MS = 15000;
export const LOW_BATTERY_PERCENT = 20;
/** The device offline threshold: 6 hours unless set. */
export const deviceOfflineThresholdMs = (): number => offlineThresholdMs('device');

/** Watches the radio link; sets and clears the `offline` watch alarm. */
export class LinkWatch {
  private seenDownAt: number | null = null;
  private shown = false;

  check(linked: boolean | null, rfDownSince: number | undefined, now: number, thresholdMs: number): void {
    if (linked === null) return;
    if (linked) {
      this.seenDownAt = null;
      if (this.shown) setWatchAlarm('offline', null, now);
      this.shown = false;
      return;
    }
    this.seenDownAt ??= now;
    const start =
      rfDownSince !== undefined && rfDownSince > 0 ? Math.min(rfDownSince, this.seenDownAt) : this.seenDownAt;
    if (now - start >= thresholdMs) {
      setWatchAlarm('offline', LINK_LOST, start, start);
      this.shown = true;
    }
  }
}

/** Low battery once per spell: the spell ends when the battery reads above 20 %. */
export class BatteryWatch {
  private low = false;

  /** True when this reading begins a low spell. */
  check(battery: number | null): boolean {
    if (battery === null) return false;
    if (battery > LOW_BATTERY_PERCENT) {
      this.low = false;
      return false;
    }
    if (battery <= 0 || this.low) return false;
    this.low = true;
    return true;
  }
}

const MODE_NAMES = {aboard: 'Aboard', away: 'Away', anchor: 'Anchor'} as const;

export interface ValveAlarmInputs {
  isWatering: boolean | null;
  lastUpdated: number | null;
  battery: number | null;
  notifyLowBattery: boolean;
  notifyWatering: boolean;
  isRfLinked: boolean | null;
  rfDownSince: number | undefined;
  triggerAlert: (title: string, body: string, informational?: boolean, options?: AlertOptions) => void;
  now?: () => number;
}

export function useValveAlarms(inputs: ValveAlarmInputs): void {
  const latest = useRef(inputs);
  latest.current = inputs;
  const link = useRef(new LinkWatch());
  const battery = useRef(new BatteryWatch());
  const lastWatering = useRef<boolean | null | undefined>(undefined);

  const {isRfLinked, rfDownSince} = inputs;
  useEffect(() => {
    const now = latest.current.now ?? Date.now;
    const check = () => link.current.check(isRfLinked, rfDownSince, now(), deviceOfflineThresholdMs());
    check();
    const timer = setInterval(check, LINK_CHECK_MS);
    return () => clearInterval(timer);
  }, [isRfLinked, rfDownSince]);

  const level = inputs.battery;
  useEffect(() => {
    const current = latest.current;
    if (!current.notifyLowBattery) return;
    if (battery.current.check(level) && isModeAlarmOn('battery') && level !== null) {
      current.triggerAlert(LOW_BATTERY_TITLE, lowBatteryBody(level), true, {category: 'battery'});
    }
  }, [level]);

  const {isWatering, lastUpdated} = inputs;
  useEffect(() => {
    if (lastUpdated === null || isWatering === null) return;
    const before = lastWatering.current;
    lastWatering.current = isWatering;
    // The first state with a report time is only remembered.
    if (before === undefined || before === null || before === isWatering) return;
    const current = latest.current;
    if (!current.notifyWatering) return;
    if (isWatering) {
      if (isModeAlarmOn('valve')) {
        const body = openedAlarmBody(MODE_NAMES[currentPresenceMode()]);
        current.triggerAlert(OPENED_TITLE, body, false, {category: 'water'});
      } else {
        current.triggerAlert(OPENED_TITLE, OPENED_BODY, true, {category: 'water'});
      }
    } else {
      current.triggerAlert(CLOSED_TITLE, CLOSED_BODY, true, {category: 'water'});
    }
  }, [isWatering, lastUpdated]);
}
