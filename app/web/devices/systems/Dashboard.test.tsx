// The dashboard: its chip, its issues, its tiles in order with one layout per vessel, and its empty
// texts. Customising, the range and the rail are tested beside their pieces.

import {act, fireEvent, screen, within} from '@testing-library/react';
import {describe, expect, it, vi} from 'vitest';
import {setWatchAlarm} from '../../alarms/watch_alarms/watch_alarms';
import {emitSettingsUpdated, onWindowEvent} from '../../base/events';
import {seed, sensor, show, tileNames} from '../../testing/dashboard';
import type {DashboardIssue} from './dashboard_slots';
import type {Level} from './texts';

describe('the status chip', () => {
  it.each<[string, Level[], number, string, string]>([
    ['one alert tile and two issues', ['crit', 'ok'], 2, '3 need attention', 'Open alerts — 3 need attention'],
    ['one alert tile', ['crit', 'warn'], 0, '1 needs attention', 'Open alerts — 1 needs attention'],
    ['two warnings', ['warn', 'warn', 'ok'], 0, 'Normal · 2 active', 'Open alerts — 2 active'],
    ['all normal', ['ok', 'ok'], 0, 'All systems normal', 'Open alerts — all systems normal'],
    ['one with no data', ['ok', 'none'], 0, 's1 is not reporting', 'Open alerts — s1 is not reporting'],
    [
      'two with no data',
      ['none', 'none'],
      0,
      's0 and s1 are not reporting',
      'Open alerts — s0 and s1 are not reporting',
    ],
    [
      'three with no data and a warning',
      ['none', 'none', 'warn', 'none'],
      0,
      's0 and 2 more are not reporting',
      'Open alerts — s0, s1 and s3 are not reporting',
    ],
    ['no data but an alert', ['crit', 'none'], 0, '1 needs attention', 'Open alerts — 1 needs attention'],
    ['no devices at all', [], 0, 'Nothing to watch yet', 'Open alerts — nothing to watch yet'],
    ['no devices but an issue in the log', [], 1, '1 needs attention', 'Open alerts — 1 needs attention'],
  ])('%s', async (_name, levels, issueCount, text, label) => {
    seed(levels.map((level, i) => sensor(`s${i}`, 'Flood Sensor', level)));
    const issue: DashboardIssue = {deviceName: 'Bilge', message: 'Water detected', type: 'danger', ts: null};
    const onNavigate = vi.fn();
    show(Array(issueCount).fill(issue), onNavigate);
    const chip = await screen.findByRole('button', {name: label});
    expect(chip.textContent).toBe(text);
    fireEvent.click(chip);
    expect(onNavigate).toHaveBeenCalledWith('alerts');
  });

  it('reads its issues again when a watch alarm starts, as nothing else may change meanwhile', async () => {
    seed([]);
    let issues: DashboardIssue[] = [];
    show([], vi.fn(), {issues: () => issues});
    expect(screen.getByRole('button', {name: 'Open alerts — nothing to watch yet'})).toBeTruthy();
    try {
      issues = [{deviceName: 'Anchor & Away Mode watch', message: 'Anchor alarm: dragging', type: 'danger', ts: null}];
      act(() => setWatchAlarm('anchor', 'dragging', Date.now()));
      expect(screen.getByRole('button', {name: 'Open alerts — 1 needs attention'})).toBeTruthy();
    } finally {
      setWatchAlarm('anchor', null, Date.now());
    }
  });

  it('with no devices says there is nothing to watch yet and leads to adding one', async () => {
    seed([]);
    const asked: string[] = [];
    const stop = onWindowEvent('navigate_view', (word) => asked.push(word));
    show();
    expect(
      within(screen.getByRole('region', {name: 'System status'})).getByText(
        'No devices to watch yet. Add a sensor, a valve, a hub or a router and its status shows here.',
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: '➕ Add a device'}));
    expect(asked).toEqual(['devices']);
    stop();
  });

  it.each([
    ['the demo vessel', 'demo-vehicle', 'coowner', 'No devices yet. The demo vessel is read-only.'],
    [
      'a member who may not add one',
      'v1',
      'control',
      "No devices yet. You're “Monitor & Control” on this vessel, so you can't add devices.",
    ],
  ])('with no devices on %s offers no device to add, and says why', (_, vid, role, said) => {
    seed([], vid);
    localStorage.setItem('lt_my_role', role);
    show();
    expect(screen.queryByRole('button', {name: '➕ Add a device'})).toBeNull();
    expect(screen.getByText(said)).toBeTruthy();
  });

  it('lists the first three issues with their icons', () => {
    seed([sensor('s', 'Switch')]);
    const issues = ['one', 'two', 'three', 'four'].map((message, i) => ({
      deviceName: 'Bilge',
      message,
      type: i === 0 ? 'danger' : 'warning',
      ts: null,
    }));
    show(issues);
    const list = screen.getByRole('list', {name: 'Recent issues'});
    expect(
      within(list)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['🚨 Bilge — one', '⚠️ Bilge — two', '⚠️ Bilge — three']);
  });
});

describe('the tiles', () => {
  it('come as valves, then sensors by level and role, then network devices; disabled ones are left out', async () => {
    seed([
      {id: 'router', type: 'network_device', name: 'router'},
      sensor('climate', 'Environmental Sensor', 'ok'),
      sensor('battery', 'Low Power Sensor', 'ok'),
      sensor('flood', 'Flood Sensor', 'ok'),
      sensor('shore', 'High Power Sensor', 'crit'),
      {...sensor('off', 'Flood Sensor'), enabled: false},
      {id: 'valve', type: 'linktap_valve', name: 'valve'},
    ]);
    show();
    await screen.findByRole('button', {name: 'Open alerts — 1 needs attention'});
    expect(tileNames()).toEqual(['valve', 'shore', 'flood', 'battery', 'climate', 'router']);
  });

  it('keep one layout per vessel, and a change of vessel leaves editing', () => {
    seed([sensor('a', 'Flood Sensor'), sensor('b', 'Switch')]);
    localStorage.setItem('lt_dash_layout', JSON.stringify({v1: {order: ['b', 'a'], hidden: [], wide: []}}));
    show();
    expect(tileNames()).toEqual(['b', 'a']);
    fireEvent.click(screen.getByRole('button', {name: '⚙️ Customize'}));
    act(() => {
      localStorage.setItem('lt_active_vehicle_id', 'v2');
      emitSettingsUpdated();
    });
    expect(tileNames()).toEqual(['a', 'b']);
    expect(screen.getByRole('button', {name: '⚙️ Customize'})).toBeTruthy();
  });

  it('say so when there are none, or when every one is hidden', () => {
    seed([]);
    const empty = show();
    expect(
      screen.getByText('No devices yet. Add devices in Settings → Devices to populate your dashboard.'),
    ).toBeTruthy();
    empty.unmount();
    seed([sensor('a', 'Switch')]);
    localStorage.setItem('lt_dash_layout', JSON.stringify({v1: {order: [], hidden: ['a'], wide: []}}));
    show();
    const text = screen.getByText(/Every tile is hidden/);
    expect(text.textContent).toBe('Every tile is hidden. Use ⚙️ Customize to bring some back.');
    expect(within(text).getByText('⚙️ Customize').tagName).toBe('STRONG');
  });
});
