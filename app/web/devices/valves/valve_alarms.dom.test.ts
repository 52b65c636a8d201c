// The valve card's alarms in jsdom with the fake desktop shell: the radio-link outage row and its
// episode, the low-battery spell, and the opening alert only after the first state. (A flood is the
// flood alarm's: devices/flood.)

import {renderHook} from '@testing-library/react';
import {beforeEach, describe, expect, it, vi} from 'vitest';

import {
  activeWatchAlarms,
  isWatchAlarmSilenced,
  setWatchAlarm,
  silenceWatchAlarm,
} from '../../alarms/watch_alarms/watch_alarms';
import {installFakeShell} from '../../testing/fake_shell';
import {BatteryWatch, LinkWatch, useValveAlarms, type ValveAlarmInputs} from './valve_alarms';

const HOUR = 3600000;
beforeEach(() => {
  installFakeShell();
  setWatchAlarm('offline', null);
});

const inputs = (fields: Partial<ValveAlarmInputs> = {}): ValveAlarmInputs => ({
  isWatering: null,
  lastUpdated: null,
  battery: null,
  notifyLowBattery: true,
  notifyWatering: true,
  isRfLinked: null,
  rfDownSince: undefined,
  triggerAlert: vi.fn(),
  ...fields,
});

describe('the radio link', () => {
  it('raises the outage row at 6 h from the earlier start, for this outage, and clears it when linked', () => {
    const watch = new LinkWatch();
    const start = 1_700_000_000_000;
    watch.check(false, start - HOUR, start, 6 * HOUR);
    watch.check(false, start - HOUR, start + 5 * HOUR - 60000, 6 * HOUR);
    expect(activeWatchAlarms()).toEqual([]);
    watch.check(false, start - HOUR, start + 5 * HOUR, 6 * HOUR);
    expect(activeWatchAlarms()).toEqual([
      {
        kind: 'offline',
        message: 'The valve lost its radio link to the LinkTap gateway.',
        since: start - HOUR,
        episodeId: start - HOUR,
      },
    ]);
    watch.check(null, undefined, start + 6 * HOUR, 6 * HOUR);
    expect(activeWatchAlarms()).toHaveLength(1);
    watch.check(true, undefined, start + 6 * HOUR, 6 * HOUR);
    expect(activeWatchAlarms()).toEqual([]);
  });

  it('a silenced outage stays silent for this outage only', () => {
    const watch = new LinkWatch();
    const start = 1_700_000_000_000;
    watch.check(false, start, start + 6 * HOUR, 6 * HOUR);
    silenceWatchAlarm('offline', start + 6 * HOUR);
    expect(isWatchAlarmSilenced('offline', start + 7 * HOUR, start)).toBe(true);
    watch.check(true, undefined, start + 8 * HOUR, 6 * HOUR);
    const next = start + 9 * HOUR;
    watch.check(false, next, next + 6 * HOUR, 6 * HOUR);
    expect(activeWatchAlarms()[0]?.episodeId).toBe(next);
    expect(isWatchAlarmSilenced('offline', next + 6 * HOUR, next)).toBe(false);
  });
});

describe('battery and watering', () => {
  it('alerts once per low spell', () => {
    const watch = new BatteryWatch();
    expect([20, 19, 25, 18, 0].map((b) => watch.check(b))).toEqual([true, false, false, true, false]);
  });

  it('the first state is only remembered; later changes raise the opening and closing alerts', () => {
    localStorage.setItem('lt_presence_mode', 'unattended');
    const triggerAlert = vi.fn();
    const {rerender} = renderHook((props: ValveAlarmInputs) => useValveAlarms(props), {
      initialProps: inputs({isWatering: true, lastUpdated: 1, triggerAlert}),
    });
    expect(triggerAlert).not.toHaveBeenCalled();
    rerender(inputs({isWatering: false, lastUpdated: 2, triggerAlert}));
    rerender(inputs({isWatering: true, lastUpdated: 3, triggerAlert}));
    expect(triggerAlert.mock.calls).toEqual([
      ['Water Valve Closed', 'Water flow has stopped.', true, {category: 'water'}],
      ['Water Valve Opened', 'Water flow has started — and the vessel is in Away mode.', false, {category: 'water'}],
    ]);
  });
});
