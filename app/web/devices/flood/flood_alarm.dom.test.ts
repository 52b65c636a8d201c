// The flood alarm in jsdom with the fake desktop shell, the recorded web audio and a feed store for
// the sensors' cloud records: each road a flood comes by, with a valve and without, against what
// follows (the siren, the notification, the line in the sensor's own log at the flood's own time);
// one sensor heard on several roads raised once; dry again logged; an acknowledgement kept across
// a reload for the same flood.

import {act, screen, waitFor, within} from '@testing-library/react';
import {createElement} from 'react';
import {afterEach, beforeEach, describe, expect, it} from 'vitest';

import {AlertsScreen} from '../../alarms/screens/AlertsScreen';
import {readEventLog} from '../../alarms/watch_alarms/event_log';
import {emitWindowEvent} from '../../base/events';
import {FeedStore} from '../../cloud/feed/feed_store';
import type {ServerFrame} from '../../cloud/feed/frames';
import {setListenerFeed} from '../../cloud/listeners';
import {installAudioRecorder, tonesHere} from '../../testing/audio_recorder';
import {installFakeShell} from '../../testing/fake_shell';
import {renderWithFloodAlarm} from '../../testing/flood_bed';
import {floodView, resetFloodAlarm} from './flood_alarm';
import {FLOOD_WATCHER} from './flood_watcher';

const VID = 'v_boat00001';
const SENSOR = {
  id: 'ovi_sh_bilge0001',
  type: 'shelly_sensor',
  role: 'Flood Sensor',
  name: 'Bilge',
  shellyDeviceId: 'shellyflood-A1',
};
const VALVE = {id: 'ovi_lt_abc123def', type: 'linktap_valve', name: 'Galley', linktapDeviceId: 'D1'};
const FLOOD_AT = 1_700_000_000_000;

let shell: ReturnType<typeof installFakeShell>;
let store: FeedStore;
let seq = 0;

beforeEach(() => {
  localStorage.setItem('lt_active_vehicle_id', VID);
  shell = installFakeShell();
  installAudioRecorder();
  store = new FeedStore({subscribe: () => {}, unsubscribe: () => {}});
  setListenerFeed({store, retry: () => {}});
  seq = 0;
});
afterEach(() => setListenerFeed(null));

/** The sensor's record in the cloud, as the feed delivers it. */
function cloudRecord(data: Record<string, unknown>) {
  seq++;
  act(() => {
    store.apply({
      t: 'snapshot',
      topic: `vessel:${VID}`,
      epoch: 'e1',
      seq,
      docs: [{path: `vehicles/${VID}/sensorState/${SENSOR.shellyDeviceId}`, data}],
      parts: 1,
      part: 1,
      partial: [],
    } as ServerFrame);
    store.apply({t: 'topic_ready', topic: `vessel:${VID}`, epoch: 'e1', seq});
  });
}

const notifications = () =>
  shell.calls
    .filter((c) => c.command === 'plugin:notification|notify')
    .map((c) => (c.args as {options: {body: string}}).options.body);
const sirens = () => tonesHere().filter((tone) => tone.type === 'square').length;

type Road = 'receiver' | 'record' | 'local read';

const ROADS: Record<Road, () => void> = {
  receiver: () => act(() => shell.emit('flood-alarm', null)),
  record: () => cloudRecord({event: 'flood.alarm', at: FLOOD_AT}),
  'local read': () =>
    act(() => emitWindowEvent('shelly_status', {deviceId: 'shellyflood-a1', status: {'flood:0': {alarm: true}}})),
};

describe('a flood, by each road', () => {
  it.each([
    // road, the vessel's devices, the mode's flood alarm, the sensor line, the valve line, sounds
    ['receiver', [VALVE], true, /^A flood sensor reported water at /, 'Galley: closing', true],
    ['receiver', [SENSOR], true, /^A flood sensor reported water at /, 'No valve is set up to stop the water', true],
    ['record', [SENSOR], true, 'Bilge reports water since', 'No valve is set up to stop the water', true],
    ['record', [SENSOR, VALVE], false, 'Bilge reports water since', 'Galley: closing', false],
    ['local read', [SENSOR], true, 'Bilge reports water since', 'No valve is set up to stop the water', true],
  ] as const)(
    'by the %s, the vessel having %j, flood alarm on: %s',
    async (road, devices, on, sensorLine, valveLine, sounds) => {
      localStorage.setItem('lt_devices', JSON.stringify(devices));
      if (!on) localStorage.setItem('lt_mode_alarms', JSON.stringify({aboard: {flood: 0}}));
      renderWithFloodAlarm(null);
      await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(1));
      ROADS[road]();
      const overlay = await screen.findByRole('alertdialog', {name: 'Flood Detected!'});
      expect(screen.getByRole('list', {name: 'Sensors'}).textContent).toMatch(sensorLine);
      expect(screen.getByRole('list', {name: 'Valves'}).textContent).toContain(valveLine);
      expect(document.activeElement).toBe(screen.getByRole('button', {name: 'Acknowledge & Silence Alarm'}));
      expect(overlay.getAttribute('aria-modal')).toBe('true');

      await waitFor(() => expect(notifications()).toHaveLength(sounds ? 1 : 0));
      expect(sirens() > 0).toBe(sounds);
      // Written down whatever the mode: in the sensor's own log when the vessel has it.
      const logId = devices.some((d) => d.id === SENSOR.id) ? SENSOR.id : `watch-${VID}`;
      const line = readEventLog(logId)[0];
      expect(line?.type).toBe('danger');
      expect(line?.message).toMatch(/^CRITICAL: (Bilge reports|A flood sensor reported) water\./);
      if (road === 'record') expect(line?.ts).toBe(FLOOD_AT);
      expect(floodView().floods).toHaveLength(1);
    },
  );
});

describe('one flood, one alarm', () => {
  it('stops hearing the receiver when its host stops', async () => {
    const {host} = renderWithFloodAlarm(null);
    await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(1));
    host.stop();
    await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(0));
  });

  it('raises a sensor heard by every road once, and logs it dry again', async () => {
    localStorage.setItem('lt_devices', JSON.stringify([SENSOR]));
    renderWithFloodAlarm(null);
    await waitFor(() => expect(shell.listenerCount('flood-alarm')).toBe(1));
    ROADS.receiver();
    ROADS['local read']();
    ROADS.record();
    await screen.findByRole('alertdialog', {name: 'Flood Detected!'});
    await waitFor(() => expect(notifications()).toHaveLength(1));
    expect(floodView().floods.map((f) => [f.key, f.roads])).toEqual([['shellyflood-a1', ['sensor', 'app']]]);
    expect(readEventLog(SENSOR.id).filter((e) => e.type === 'danger')).toHaveLength(1);

    cloudRecord({event: 'flood.alarm_off', at: FLOOD_AT + 60000});
    expect(floodView().floods).toEqual([]);
    expect(readEventLog(SENSOR.id)[0]).toMatchObject({type: 'success', message: 'Bilge reads dry again.'});
    // Until acknowledged the overlay stays, saying so.
    expect(screen.getByRole('list', {name: 'Sensors'}).textContent).toBe('The sensors read dry again.');
  });

  it('an acknowledged flood is not raised again after a reload; a new one after dry is', async () => {
    localStorage.setItem('lt_devices', JSON.stringify([SENSOR]));
    const first = renderWithFloodAlarm(null);
    ROADS.record();
    await screen.findByRole('alertdialog', {name: 'Flood Detected!'});
    expect(first.host.engine.activeAlarmSound).not.toBeNull();
    act(() => screen.getByRole('button', {name: 'Acknowledge & Silence Alarm'}).click());
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(first.host.engine.activeAlarmSound).toBeNull();
    await waitFor(() => expect(notifications()).toHaveLength(1));
    first.unmount();
    first.host.stop();

    // The page again (its memory gone, its storage kept): the same flood in the record.
    resetFloodAlarm();
    setListenerFeed(null);
    store = new FeedStore({subscribe: () => {}, unsubscribe: () => {}});
    setListenerFeed({store, retry: () => {}});
    const {host} = renderWithFloodAlarm(null);
    ROADS.record();
    expect(floodView().floods).toHaveLength(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(host.engine.activeAlarmSound).toBeNull();

    cloudRecord({event: 'flood.alarm_off', at: FLOOD_AT + 1000});
    cloudRecord({event: 'flood.alarm', at: FLOOD_AT + 2000});
    await screen.findByRole('alertdialog', {name: 'Flood Detected!'});
    await waitFor(() => expect(notifications()).toHaveLength(2));
  });
});

describe('a flood among the issues', () => {
  it('stands on the Alerts screen as "now" while the sensor is wet, acknowledged or not', async () => {
    localStorage.setItem('lt_devices', JSON.stringify([SENSOR]));
    renderWithFloodAlarm(createElement(AlertsScreen, {watchers: [FLOOD_WATCHER]}));
    ROADS.record();
    act(() => screen.getByRole('button', {name: 'Acknowledge & Silence Alarm'}).click());
    const attention = await screen.findByRole('region', {name: /^Needs attention/});
    expect(within(attention).getAllByRole('listitem')[0]?.textContent).toMatch(
      /^🚨 Bilge — FLOOD · Wet — since .*; no valve to close, the water may still be running now$/,
    );
    cloudRecord({event: 'flood.alarm_off', at: FLOOD_AT + 60000});
    await waitFor(() => expect(screen.queryByText(/FLOOD · Wet/)).toBeNull());
  });
});
