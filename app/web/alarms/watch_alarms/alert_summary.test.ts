// The alert summary over a vessel's logs: the merged newest-first events and the devices that
// need attention.

import {describe, expect, it} from 'vitest';

import {
  type AlertEvent,
  collectEvents,
  mergeIssues,
  recentIssues,
  summaryDevices,
  watchAlarmItems,
} from './alert_summary';
import type {EventLogEntry} from './event_log';

const HOUR = 3600 * 1000;
const NOW = Date.parse('2025-06-01T12:00:00Z');

const event = (
  deviceId: string,
  hoursAgo: number,
  type: EventLogEntry['type'],
  message: string = type,
): AlertEvent => ({
  deviceId,
  deviceName: deviceId,
  ts: NOW - hoursAgo * HOUR,
  type,
  message,
});

describe('the devices of the summary', () => {
  it('are the listed devices by name, else id, and the vessel’s watch log', () => {
    expect(
      summaryDevices(
        [{id: 'ovi_sh_a', name: 'Bilge'}, {id: 'ovi_lt_b', label: 'Galley valve'}, {id: 'c'}, {name: 'no id'}, 7],
        'v_1',
      ),
    ).toEqual([
      {id: 'ovi_sh_a', name: 'Bilge'},
      {id: 'ovi_lt_b', name: 'Galley valve'},
      {id: 'c', name: 'c'},
      {id: 'watch-v_1', name: 'Anchor & Away Mode watch'},
    ]);
  });
});

describe('collecting the events', () => {
  it('merges the logs newest first and leaves out lines without a finite time', () => {
    const logs: Record<string, EventLogEntry[]> = {
      a: [
        {ts: 30, type: 'danger', message: 'a3'},
        {ts: Number.NaN, type: 'danger', message: 'no time'},
        {ts: 10, type: 'info', message: 'a1'},
      ],
      b: [{ts: 20, type: 'success', message: 'b2'}, {ts: '25', type: 'info', message: 'text time'} as never],
    };
    const events = collectEvents(
      [
        {id: 'a', name: 'Alpha'},
        {id: 'b', name: 'Bravo'},
      ],
      (id) => logs[id] ?? [],
    );
    expect(events.map((e) => [e.deviceName, e.message])).toEqual([
      ['Alpha', 'a3'],
      ['Bravo', 'b2'],
      ['Alpha', 'a1'],
    ]);
  });

  it('keeps the newest 200', () => {
    const log = Array.from({length: 250}, (_, i) => ({ts: i, type: 'info' as const, message: `${i}`}));
    const events = collectEvents([{id: 'a', name: 'A'}], () => log);
    expect(events).toHaveLength(200);
    expect(events[0]?.ts).toBe(249);
    expect(events.at(-1)?.ts).toBe(50);
  });
});

describe('recent issues', () => {
  it('count only each device’s newest line of the last 24 hours, when it is a danger or a warning', () => {
    const events = [
      event('restored', 0.5, 'info', 'connection restored'),
      event('restored', 1, 'danger', 'connection lost'),
      event('warned', 2, 'warning', 'Engine battery low'),
      event('warned', 3, 'success', 'charged'),
      event('old', 30, 'danger', 'Flood detected'),
    ];
    expect(recentIssues(events, NOW)).toEqual([
      {
        deviceId: 'warned',
        deviceName: 'warned',
        message: 'Engine battery low',
        type: 'warning',
        ts: NOW - 2 * HOUR,
        live: false,
      },
    ]);
  });

  it('merge with the live items, which come first and stand for their device', () => {
    const issues = recentIssues(
      [event('flood', 1, 'danger', 'old flood'), event('shore', 2, 'danger', 'Shore lost')],
      NOW,
    );
    expect(mergeIssues([{deviceId: 'flood', deviceName: 'Bilge', message: 'FLOOD · Wet'}], issues)).toEqual([
      {deviceId: 'flood', deviceName: 'Bilge', message: 'FLOOD · Wet', type: 'danger', ts: null, live: true},
      {deviceId: 'shore', deviceName: 'shore', message: 'Shore lost', type: 'danger', ts: NOW - 2 * HOUR, live: false},
    ]);
  });

  it('take the watches’ alarms going on now as live items of the vessel’s watch, which its log line does not double', () => {
    const dragging = 'Vessel is 67 m from the anchor point — outside the 30 m swing radius.';
    const items = watchAlarmItems('v_1', [
      {kind: 'anchor', message: dragging, since: NOW},
      {kind: 'zone', message: 'Vessel is 300 m from where it was left — outside its 100 m area.', since: NOW},
      {kind: 'offline', message: 'The valve lost its radio link to the LinkTap gateway.', since: NOW, episodeId: 1},
    ]);
    expect(items).toEqual([
      {deviceId: 'watch-v_1', deviceName: 'Anchor & Away Mode watch', message: `Anchor alarm: ${dragging}`},
      {
        deviceId: 'watch-v_1',
        deviceName: 'Anchor & Away Mode watch',
        message: 'Away Mode: Vessel is 300 m from where it was left — outside its 100 m area.',
      },
    ]);
    const logged = recentIssues([event('watch-v_1', 0, 'danger', `ANCHOR DRAGGING: ${dragging}`)], NOW);
    expect(mergeIssues(items, logged).map((issue) => issue.message)).toEqual(items.map((item) => item.message));
  });
});
