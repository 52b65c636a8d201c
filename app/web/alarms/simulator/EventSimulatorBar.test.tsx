// The event simulator bar: when it shows, what "Fire all" and each event write into the demo
// devices' logs, and its collapsed state.

import {act, fireEvent, render, screen, within} from '@testing-library/react';
import {beforeEach, describe, expect, it, vi} from 'vitest';

import {config} from '../../base/config';
import {onWindowEvent} from '../../base/events';
import {collectEvents, summaryDevices} from '../watch_alarms/alert_summary';
import {EventSimulatorBar} from './EventSimulatorBar';
import {FIRE_ALL, SIMULATED_EVENTS, simulatedEvent} from './simulated_events';

const DEMO_DEVICES = [
  'demo-valve',
  'demo-flood',
  'demo-shore',
  'demo-house-batt',
  'demo-engine-batt',
  'demo-climate',
  'demo-fridge',
];
const NOW = Date.parse('2025-06-01T10:00:00Z');

const demoEvents = () =>
  collectEvents(
    summaryDevices(
      DEMO_DEVICES.map((id) => ({id})),
      'demo-vehicle',
    ),
  );

beforeEach(() => localStorage.setItem('lt_event_sim', '1'));

describe('the bar', () => {
  type Case = [who: string, flag: string | null, email: string, view: string, shown: boolean];
  it.each<Case>([
    ['a tester on the dashboard', '1', 'ann@example.test', 'systems', true],
    ['a tester on the alerts', '1', 'ann@example.test', 'alerts', true],
    ['without the flag', null, 'ann@example.test', 'systems', false],
    ['the demo account', '1', config.signIn.demoEmail.toUpperCase(), 'systems', false],
    ...['friends', 'trips', 'trip-settings', 'anchor', 'underway', 'away', 'quiet'].map(
      (view): Case => [`on ${view}`, '1', 'ann@example.test', view, false],
    ),
  ])('shows for %s: %s', (_who, flag, email, view, shown) => {
    if (flag === null) localStorage.removeItem('lt_event_sim');
    render(<EventSimulatorBar view={view} email={email} />);
    expect(screen.queryByRole('region', {name: 'Event simulator'}) !== null).toBe(shown);
  });

  it('offers the events by category, coloured by tone and titled with their message', () => {
    render(<EventSimulatorBar view="systems" email="ann@example.test" />);
    const groups = screen.getAllByRole('group');
    expect(groups.map((g) => g.getAttribute('aria-label'))).toEqual(['Water', 'Power', 'Flood', 'Climate']);
    expect(
      within(groups[0] as HTMLElement)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['💧 Valve opened', '⏹️ Valve closed']);
    const flood = screen.getByRole('button', {name: '🚨 Flood alarm'});
    expect(flood.style.background).toBe('rgb(179, 39, 27)');
    expect(flood.title).toBe('🚨 Flood detected in the bilge — fresh-water valve auto-closed (safety shutoff).');
    expect(screen.getByRole('button', {name: '⚡ Shore over-voltage'}).style.background).toBe('rgb(245, 158, 11)');
    expect(screen.getByRole('button', {name: '✅ Flood clear'}).style.background).toBe('rgb(11, 122, 76)');
    expect(screen.getAllByRole('button', {name: /^\S+ \S/}).length).toBeGreaterThanOrEqual(SIMULATED_EVENTS.length);
  });
});

describe('firing', () => {
  it('"Fire all" writes its seven lines in order, the valve opening the newest of all', () => {
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
    let announced = 0;
    const stop = onWindowEvent('settings_updated', () => announced++);
    render(<EventSimulatorBar view="systems" email="ann@example.test" clock={() => NOW} />);
    fireEvent.click(screen.getByRole('button', {name: '⚡ Fire all'}));
    const events = demoEvents();
    expect(events.map((e) => [e.deviceId, e.ts, e.type, e.message])).toEqual(
      [...FIRE_ALL].reverse().map((id) => {
        const simulated = simulatedEvent(id);
        return [simulated?.logId, NOW + FIRE_ALL.indexOf(id), simulated?.type, simulated?.message];
      }),
    );
    expect(events[0]?.message).toBe('Fresh-water valve opened — flowing 7.9 L/min.');
    expect(announced).toBe(7);
    expect(screen.getByRole('status').textContent).toBe('▶ All events');
    act(() => vi.advanceTimersByTime(1800));
    expect(screen.queryByRole('status')).toBeNull();
    stop();
  });

  it('an event writes its line; Reset only asks the views to read again', () => {
    let announced = 0;
    const stop = onWindowEvent('settings_updated', () => announced++);
    render(<EventSimulatorBar view="alerts" email="ann@example.test" clock={() => NOW} />);
    fireEvent.click(screen.getByRole('button', {name: '🥵 Cabin heat'}));
    expect(demoEvents().map((e) => [e.deviceName, e.type, e.message])).toEqual([
      ['demo-climate', 'warning', 'Cabin hot — 36 °C. Ventilation recommended.'],
    ]);
    expect(screen.getByRole('status').textContent).toBe('▶ Cabin heat');
    fireEvent.click(screen.getByRole('button', {name: '↺ Reset'}));
    expect(screen.getByRole('status').textContent).toBe('▶ Reset');
    expect(demoEvents()).toHaveLength(1);
    expect(announced).toBe(2);
    stop();
  });

  it('collapses and opens, remembering it on the device', () => {
    const {unmount} = render(<EventSimulatorBar view="systems" email={null} />);
    fireEvent.click(screen.getByRole('button', {name: 'Hide ▴'}));
    expect(localStorage.getItem('lt_sim_collapsed')).toBe('1');
    expect(screen.queryAllByRole('group')).toEqual([]);
    unmount();
    render(<EventSimulatorBar view="systems" email={null} />);
    fireEvent.click(screen.getByRole('button', {name: 'Show ▾'}));
    expect(localStorage.getItem('lt_sim_collapsed')).toBe('0');
    expect(screen.getAllByRole('group')).toHaveLength(4);
  });
});
