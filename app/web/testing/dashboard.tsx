// The dashboard's tests' bed: tiles that report the level their device carries (as the real tiles
// do once they have read), devices stored for a vessel, and the dashboard mounted over them.

import {render, within} from '@testing-library/react';
import {useEffect} from 'react';
import {vi} from 'vitest';

import {Dashboard, type DashboardProps} from '../devices/systems/Dashboard';
import type {DashboardIssue, TileProps} from '../devices/systems/dashboard_slots';
import type {Level} from '../devices/systems/texts';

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

export const TILES = {shelly_sensor: LevelTile, linktap_valve: LevelTile, network_device: LevelTile};

/** A Shelly sensor in a role, whose tile reports the level given. */
export const sensor = (id: string, role: string, testLevel: Level = 'ok') => ({
  id,
  type: 'shelly_sensor',
  role,
  name: id,
  testLevel,
});

/** The devices of a vessel, active, named "Sea Otter", the user a co-owner of it. */
export function seed(devices: unknown[], vid = 'v1') {
  localStorage.setItem('lt_active_vehicle_id', vid);
  localStorage.setItem('lt_my_role', 'coowner');
  localStorage.setItem('lt_devices', JSON.stringify(devices));
  localStorage.setItem('lt_vessel_name', 'Sea Otter');
}

/** The names of the tiles in sight, in their order on the page. */
export const tileNames = () =>
  within(document.querySelector('.dashboard-grid') as HTMLElement)
    .getAllByRole('article')
    .filter((tile) => !tile.closest('[hidden]'))
    .map((tile) => tile.getAttribute('aria-label'));

export function show(issues: DashboardIssue[] = [], onNavigate = vi.fn(), props: Partial<DashboardProps> = {}) {
  return render(<Dashboard onNavigate={onNavigate} tiles={TILES} issues={() => issues} {...props} />);
}
