// The watch-alarm banner on fake time: its rows, silencing by time and by episode, and a silenced
// row that stays in sight for 5 seconds.

import {act, fireEvent, render, screen} from '@testing-library/react';
import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {WatchAlarmBanner} from './WatchAlarmBanner';
import {activeWatchAlarms, setWatchAlarm, WATCH_ALARM_KINDS} from './watch_alarms';

const at = (time: string) => Date.parse(`2025-06-01T${time}Z`);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(at('10:00:00'));
});
afterEach(() => {
  for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
});

const rows = () => [...document.querySelectorAll('.watch-alarm-row')].map((row) => row.textContent);
const pass = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('the watch-alarm banner', () => {
  it('shows nothing without an alarm, then one row per alarm in kind order', () => {
    const {container} = render(<WatchAlarmBanner />);
    expect(container.childElementCount).toBe(0);
    act(() => {
      setWatchAlarm('zone', 'Vessel is 180 m from where it was left — outside its 100 m area.', at('09:50:00'));
      setWatchAlarm('anchor-warn', 'Vessel is 35 m out', at('10:00:00'));
    });
    expect(rows()).toEqual([
      '⚓ Anchor warning: Vessel is 35 m out · started just now🔕 Silence 15 min',
      '🛡️ Away Mode: Vessel is 180 m from where it was left — outside its 100 m area. · started 10 min ago🔕 Silence 15 min',
    ]);
    const banner = screen.getByRole('alert');
    expect(banner.style.background).toBe('rgb(146, 64, 14)');
    expect((banner.children[1] as HTMLElement).style.background).toBe('rgb(127, 29, 29)');
  });

  it('silenced for 15 minutes shows "(silenced)" for 5 s, then hides until the mute ends', () => {
    setWatchAlarm('anchor', 'Vessel is 40 m out', at('10:00:00'));
    render(<WatchAlarmBanner />);
    fireEvent.click(screen.getByRole('button', {name: '🔕 Silence 15 min'}));
    expect(rows()).toEqual(['⚓ Anchor alarm (silenced): Vessel is 40 m out · started just now']);
    expect(screen.getByRole('alert').style.background).toBe('rgb(124, 45, 18)');
    pass(4000);
    expect(rows()).toHaveLength(1);
    pass(1000);
    expect(rows()).toEqual([]);
    expect(activeWatchAlarms()).toHaveLength(1);
    // 10:15: the mute is over and the alarm is back, unsilenced.
    pass(15 * 60 * 1000 - 5000);
    expect(rows()).toEqual(['⚓ Anchor alarm: Vessel is 40 m out · started 15 min ago🔕 Silence 15 min']);
  });

  it('silenced until restored stays silenced for that outage only', () => {
    setWatchAlarm('offline', 'Galley valve is not answering', at('09:58:00'), at('09:58:00'));
    render(<WatchAlarmBanner />);
    fireEvent.click(screen.getByRole('button', {name: '🔕 Silence until restored'}));
    pass(6000);
    expect(rows()).toEqual([]);
    // The link comes back and drops again: a new episode.
    act(() => {
      setWatchAlarm('offline', null);
      setWatchAlarm('offline', 'Galley valve is not answering', at('10:30:00'), at('10:30:00'));
    });
    expect(rows()).toEqual([
      '📡 Valve link lost: Galley valve is not answering · started just now🔕 Silence until restored',
    ]);
  });
});
