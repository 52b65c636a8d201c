// The Alerts screen: the watch alarms going on, the devices that need attention (live items first,
// a device listed once), the all-normal line, the recent events of every log of the vessel, and
// what the marina's staff acknowledged, over the real feed of the fake cloud.

import {act, fireEvent, render, screen, waitFor, within} from '@testing-library/react';
import {type ReactNode, useEffect} from 'react';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, onTestFinished, vi} from 'vitest';

import {emitSettingsUpdated, onWindowEvent} from '../../base/events';
import {FeedProvider} from '../../cloud/feed/FeedProvider';
import {provideCloudSession} from '../../cloud/session';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {formatAge} from '../../vessel/location';
import {formatTime} from '../../vessel/time';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {fireAllSimulatedEvents} from '../simulator/simulated_events';
import {appendEventLog} from '../watch_alarms/event_log';
import {setWatchAlarm, WATCH_ALARM_KINDS} from '../watch_alarms/watch_alarms';
import {AlertsScreen} from './AlertsScreen';
import type {LiveItemReport, LiveItemWatcher} from './live_items';

const HOUR = 3600 * 1000;
const NOW = Date.parse('2025-06-01T12:00:00Z');
const clock = () => NOW;

const DEVICES = [
  {id: 'bilge', name: 'Bilge', kind: 'shelly_sensor', role: 'Flood Sensor'},
  {id: 'shore', name: 'Shore power', kind: 'shelly_sensor'},
  {id: 'router', kind: 'network_device'},
];

beforeEach(() => {
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem('lt_devices', JSON.stringify(DEVICES));
  localStorage.setItem('lt_tz', 'UTC');
});
/** A stand-in for the sensors' watcher: it reports what the test says the sensor reads. */
const readings = new Map<string, string>();
afterEach(() => {
  for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
  readings.clear();
});
function FloodWatcher({device, report}: {device: VesselDevice; report: LiveItemReport}) {
  const reading = readings.get(device.id);
  useEffect(() => {
    report(device.id, reading ? {deviceId: device.id, deviceName: String(device.name), message: reading} : null);
  }, [device, reading, report]);
  useEffect(() => () => report(device.id, null), [device.id, report]);
  return null;
}
const floodWatchers: LiveItemWatcher[] = [
  {name: 'flood', accepts: (d) => d.role === 'Flood Sensor', Watcher: FloodWatcher},
];

const section = (name: RegExp | string) => screen.queryByRole('region', {name});
const lines = (name: RegExp | string) => {
  const found = section(name);
  return found
    ? within(found)
        .getAllByRole('listitem')
        .map((item) => item.textContent)
    : null;
};

describe('the Alerts screen', () => {
  it('with nothing going on says all is normal and that no events were recorded', () => {
    render(<AlertsScreen clock={clock} />);
    expect(screen.getByRole('heading', {name: 'Alerts'})).toBeTruthy();
    expect(screen.getByText('✅ All systems normal').parentElement?.textContent).toBe(
      '✅ All systems normal — no active issues in the last 24 hours.',
    );
    expect(screen.getByText("No events recorded yet across this vessel's devices.")).toBeTruthy();
    expect(section(/Needs attention/)).toBeNull();
  });

  it('lists what needs attention and the recent events of every log, newest first', () => {
    appendEventLog('bilge', {ts: NOW - 3 * HOUR, type: 'danger', message: 'Flood detected'});
    appendEventLog('bilge', {ts: NOW - 2 * HOUR, type: 'info', message: 'Bilge dry again'});
    appendEventLog('shore', {ts: NOW - HOUR, type: 'warning', message: 'Shore over-voltage — 133 V at the inlet.'});
    appendEventLog('watch-v1', {ts: NOW - 30 * 60 * 1000, type: 'success', message: 'Anchor watch armed'});
    appendEventLog('router', {ts: Number.NaN, type: 'danger', message: 'no time'});
    render(<AlertsScreen clock={clock} />);
    expect(lines('Needs attention (1)')).toEqual(['⚠️ Shore power — Shore over-voltage — 133 V at the inlet. 1 h ago']);
    expect(lines('Recent events')).toEqual([
      '✅Anchor & Away Mode watchAnchor watch armed30 min ago',
      '⚠️Shore powerShore over-voltage — 133 V at the inlet.1 h ago',
      'ℹ️BilgeBilge dry again2 h ago',
      '🚨BilgeFlood detected3 h ago',
    ]);
    expect(screen.queryByText('✅ All systems normal')).toBeNull();
  });

  it('shows the watch alarms going on now, and then no all-normal line', () => {
    setWatchAlarm('anchor', 'Vessel is 42 m from the anchor.', NOW - 5 * 60 * 1000);
    render(<AlertsScreen clock={clock} />);
    expect(lines('Active now (1)')).toEqual(['⚓ Anchor alarm — Vessel is 42 m from the anchor. started 5 min ago']);
    expect(screen.queryByText('✅ All systems normal')).toBeNull();
    act(() => setWatchAlarm('anchor', null));
    expect(section(/Active now/)).toBeNull();
    expect(screen.getByText('✅ All systems normal')).toBeTruthy();
  });

  it('lists a wet flood sensor as "now" though its log is empty, and a device once, as its live item', () => {
    readings.set('bilge', 'FLOOD · Wet');
    appendEventLog('bilge', {ts: NOW - HOUR, type: 'danger', message: 'Flood detected'});
    appendEventLog('shore', {ts: NOW - HOUR, type: 'danger', message: 'Shore power lost'});
    render(<AlertsScreen clock={clock} watchers={floodWatchers} />);
    expect(lines('Needs attention (2)')).toEqual([
      '🚨 Bilge — FLOOD · Wet now',
      '🚨 Shore power — Shore power lost 1 h ago',
    ]);
    // The sensor goes; so does its live item.
    act(() => {
      localStorage.setItem('lt_devices', JSON.stringify(DEVICES.slice(1)));
      emitSettingsUpdated();
    });
    expect(lines('Needs attention (1)')).toEqual(['🚨 Shore power — Shore power lost 1 h ago']);
  });

  it('reads the logs again on "settings_updated", as after the simulator fired', () => {
    localStorage.setItem('lt_devices', JSON.stringify([{id: 'demo-valve', name: 'Fresh Water Valve'}]));
    render(<AlertsScreen clock={clock} />);
    act(() => fireAllSimulatedEvents(NOW - 60000));
    expect(lines('Recent events')).toEqual([
      `ℹ️Fresh Water ValveFresh-water valve opened — flowing 7.9 L/min.${formatAge(NOW - 60000, NOW)}`,
    ]);
  });

  it('opens the vessel and the notification settings', () => {
    const opened: string[] = [];
    onTestFinished(onWindowEvent('navigate_view', (view) => opened.push(view)));
    render(<AlertsScreen clock={clock} />);
    fireEvent.click(screen.getByRole('button', {name: '← Vessel'}));
    fireEvent.click(screen.getByRole('button', {name: '🔔 Notification preferences'}));
    expect(opened).toEqual(['systems', 'settings']);
  });
});

describe('the marina card', () => {
  let cloud: FakeCloud;
  const getIdToken = async () => ACCOUNTS.ann.idToken;
  let endSession = () => {};

  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());
  beforeEach(() => {
    cloud.reset();
    endSession = provideCloudSession({uid: () => 'ann', idToken: getIdToken});
  });
  // jsdom has no scrolling: the card's scroll is seen through a stand-in, taken away after each test.
  const scrollIntoView = HTMLElement.prototype.scrollIntoView;
  afterEach(() => {
    endSession();
    HTMLElement.prototype.scrollIntoView = scrollIntoView;
  });

  const wrapper = ({children}: {children: ReactNode}) => (
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken}>
      {children}
    </FeedProvider>
  );

  it('shows what the staff acknowledged in the last 7 days, newest first, highlighting the one asked for', async () => {
    const scrolled = vi.fn();
    HTMLElement.prototype.scrollIntoView = scrolled;
    const real = Date.now();
    cloud.documents.seed('vehicles/v1', {allowedUsers: ['ann']});
    cloud.documents.seed('marinas/m1', {name: 'Harbour Town', participants: ['ann'], vehicleIds: ['v1']});
    cloud.documents.seed('marinas/m2', {name: 'Elsewhere', participants: ['ann'], vehicleIds: ['v9']});
    const alarm = (fields: Record<string, unknown>) => ({vid: 'v1', category: 'flood', ...fields});
    cloud.documents.seed(
      'marinas/m1/alarms/a1',
      alarm({
        headline: 'Flood in the bilge',
        at: real - 2 * HOUR,
        ackAt: real - HOUR,
        ackByName: 'Sam',
        ackNote: 'Pumped it out',
        state: 'resolved',
      }),
    );
    cloud.documents.seed(
      'marinas/m1/alarms/a2',
      alarm({category: 'shore_power', at: real - 30 * 60 * 1000, ackAt: real - 10 * 60 * 1000}),
    );
    cloud.documents.seed(
      'marinas/m1/alarms/old',
      alarm({headline: 'Old', at: real - 8 * 24 * HOUR, ackAt: real - 8 * 24 * HOUR}),
    );
    cloud.documents.seed('marinas/m1/alarms/open', alarm({headline: 'Not acknowledged', at: real - HOUR}));
    cloud.documents.seed(
      'marinas/m1/alarms/other',
      alarm({headline: 'Another boat', vid: 'v2', at: real, ackAt: real}),
    );
    cloud.documents.seed('marinas/m2/alarms/x', alarm({headline: 'Not this marina', at: real, ackAt: real}));
    render(<AlertsScreen query="?marinaAlarm=m1:a1" />, {wrapper});
    await waitFor(() => expect(section('Your marina')).not.toBeNull());
    const hhmm = (ms: number) => formatTime(ms, {hour: '2-digit', minute: '2-digit', hourCycle: 'h23'});
    expect(lines('Your marina')?.map((line) => line?.replace(/^(.*?) · .*?✅/, '$1 · …✅'))).toEqual([
      `shore_power · …✅ Acknowledged by Harbour Town staff · ${hhmm(real - 10 * 60 * 1000)}`,
      `Flood in the bilge · …✅ Acknowledged by Harbour Town staff · ${hhmm(real - HOUR)} — 'Pumped it out' · resolved`,
    ]);
    const highlighted = document.querySelector('.marina-ack.highlighted');
    expect(highlighted?.textContent).toContain('Flood in the bilge');
    // The scroll is an effect of the highlighted line, run after the line is drawn.
    await waitFor(() => expect(scrolled).toHaveBeenCalled());
    expect(scrolled.mock.contexts).toContain(highlighted);
  });
});
