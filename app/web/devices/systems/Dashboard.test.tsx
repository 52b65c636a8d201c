// The dashboard: its chip, its tiles in order, customising that survives a reload, the page
// buttons, and its empty texts.

import {act, fireEvent, render, screen, within} from '@testing-library/react';
import {useEffect} from 'react';
import {describe, expect, it, vi} from 'vitest';
import {emitSettingsUpdated, onWindowEvent} from '../../base/events';
import {Dashboard, type DashboardIssue, type TileProps} from './Dashboard';
import type {Level} from './texts';

// A tile that reports the level its device carries, as the real tiles do once they have read.
function LevelTile({device, onLevel, editControls}: TileProps) {
  const level = (device.testLevel as Level | undefined) ?? 'none';
  useEffect(() => onLevel(device.id, level), [device.id, level, onLevel]);
  return (
    <article aria-label={String(device.name)}>
      {String(device.name)}
      {editControls}
    </article>
  );
}

const TILES = {shelly_sensor: LevelTile, linktap_valve: LevelTile, network_device: LevelTile};

const sensor = (id: string, role: string, testLevel: Level = 'ok') => ({
  id,
  type: 'shelly_sensor',
  role,
  name: id,
  testLevel,
});

function seed(devices: unknown[], vid = 'v1') {
  localStorage.setItem('lt_active_vehicle_id', vid);
  localStorage.setItem('lt_devices', JSON.stringify(devices));
  localStorage.setItem('lt_vessel_name', 'Sea Otter');
}

const tileNames = () =>
  within(document.querySelector('.dashboard-grid') as HTMLElement)
    .getAllByRole('article')
    .filter((tile) => !tile.closest('[hidden]'))
    .map((tile) => tile.getAttribute('aria-label'));

function show(issues: DashboardIssue[] = [], onNavigate = vi.fn()) {
  return render(<Dashboard onNavigate={onNavigate} tiles={TILES} issues={() => issues} />);
}

describe('the status chip', () => {
  it.each<[string, Level[], number, string, string]>([
    ['one alert tile and two issues', ['crit', 'ok'], 2, '3 need attention', 'Open alerts — 3 need attention'],
    ['one alert tile', ['crit', 'warn'], 0, '1 needs attention', 'Open alerts — 1 needs attention'],
    ['two warnings', ['warn', 'warn', 'ok'], 0, 'Normal · 2 active', 'Open alerts — 2 active'],
    ['all normal', ['ok', 'none'], 0, 'All systems normal', 'Open alerts — all systems normal'],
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

  it('are moved, widened, hidden and reset, and the layout survives a reload', async () => {
    seed([sensor('a', 'Flood Sensor'), sensor('b', 'Low Power Sensor'), sensor('c', 'Switch')]);
    const first = show();
    fireEvent.click(screen.getByRole('button', {name: '⚙️ Customize'}));
    expect(screen.getByText('← → to reorder · ↔ for double width · 🚫 to hide')).toBeTruthy();
    const tile = (name: string) => screen.getByRole('article', {name});
    fireEvent.click(within(tile('a')).getByRole('button', {name: 'Move later'}));
    expect(tileNames()).toEqual(['b', 'a', 'c']);
    fireEvent.click(within(tile('c')).getByRole('button', {name: 'Double width'}));
    expect(within(tile('c')).getByRole('button', {name: 'Double width'}).getAttribute('aria-pressed')).toBe('true');
    expect((tile('c').parentElement as HTMLElement).style.gridColumn).toBe('span 2');
    fireEvent.click(within(tile('b')).getByRole('button', {name: 'Hide tile'}));
    expect(tileNames()).toEqual(['a', 'c']);
    expect(screen.getByText('Hidden (1)')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: '✓ Done'}));
    first.unmount();

    show();
    expect(tileNames()).toEqual(['a', 'c']);
    fireEvent.click(screen.getByRole('button', {name: '⚙️ Customize'}));
    fireEvent.click(screen.getByRole('button', {name: '👁 b'}));
    expect(tileNames()).toEqual(['b', 'a', 'c']);
    fireEvent.click(screen.getByRole('button', {name: '↺ Reset layout'}));
    expect(tileNames()).toEqual(['a', 'b', 'c']);
    expect(JSON.parse(localStorage.getItem('lt_dash_layout') ?? '{}')).toEqual({});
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

describe('the page buttons row', () => {
  it('shows the water button only when chosen on a vessel without a valve, and tells the systems view', () => {
    seed([sensor('a', 'Flood Sensor')]);
    const told = vi.fn();
    window.addEventListener('systems_tabs_updated', told);
    show();
    fireEvent.click(screen.getByRole('button', {name: '⚙️ Customize'}));
    const water = screen.getByRole('button', {name: 'Show Water page button'});
    expect(water.getAttribute('aria-pressed')).toBe('false');
    expect(screen.getByRole('button', {name: 'Hide Flood page button'})).toBeTruthy();
    fireEvent.click(water);
    expect(screen.getByRole('button', {name: 'Hide Water page button'})).toBeTruthy();
    expect(JSON.parse(localStorage.getItem('lt_systems_tabs') ?? '{}')).toEqual({v1: {water: 'shown'}});
    expect(told).toHaveBeenCalled();
    window.removeEventListener('systems_tabs_updated', told);
  });

  it('sets the history range and keeps it', () => {
    seed([sensor('a', 'Switch')]);
    show();
    expect(screen.getByRole('button', {name: '48 h'}).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', {name: '6 h'}));
    expect(localStorage.getItem('lt_dash_range')).toBe('6h');
    expect(screen.getByRole('button', {name: '6 h'}).getAttribute('aria-pressed')).toBe('true');
  });
});

describe('the rail', () => {
  it('lists each tile device with its level word, and the first six events', async () => {
    seed([sensor('a', 'Flood Sensor', 'crit'), sensor('b', 'Switch', 'none')]);
    const lines = Array.from({length: 8}, (_, i) => ({
      key: String(i),
      deviceName: 'a',
      message: `event ${i}`,
      type: 'info',
      ts: null,
    }));
    const onNavigate = vi.fn();
    render(<Dashboard onNavigate={onNavigate} tiles={TILES} activity={() => lines} />);
    const status = screen.getByRole('region', {name: 'System status'});
    await within(status).findByText('Alert');
    expect(
      within(status)
        .getAllByRole('listitem')
        .map((li) => li.textContent?.replace(/\s+/g, ' ').trim()),
    ).toEqual(['🚨 a Alert', '📟 b No data']);
    const activity = screen.getByRole('region', {name: 'Recent activity'});
    expect(within(activity).getAllByRole('listitem')).toHaveLength(6);
    fireEvent.click(within(activity).getByRole('button', {name: 'View all →'}));
    expect(onNavigate).toHaveBeenCalledWith('alerts');
  });

  it('says when no events are recorded', () => {
    seed([]);
    show();
    expect(screen.getByText('No events recorded yet.')).toBeTruthy();
  });
});
