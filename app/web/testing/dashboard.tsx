// The dashboard's tests' bed: the app's own tiles by device type (a kind the app has no tile for
// has none here either), each of which reports the level its device carries in `testLevel` (and
// that it has not reported, for `testReporting` false) in place of what its reading would give; devices stored for a vessel, and the dashboard
// mounted over them.

import {render} from '@testing-library/react';
import {type ComponentType, useEffect} from 'react';
import {vi} from 'vitest';

import {Dashboard, type DashboardProps} from '../devices/systems/Dashboard';
import type {DashboardIssue, TileProps, TileSlots} from '../devices/systems/dashboard_slots';
import type {Level} from '../devices/systems/texts';
import {DASHBOARD_TILES} from '../shell/dashboard_mounts';

/** The real tile, with the level a test gives its device, as if it had read its device so. */
function withTestLevel(Tile: ComponentType<TileProps>): ComponentType<TileProps> {
  return function TestLevelTile(props: TileProps) {
    const given = props.device.testLevel as Level | undefined;
    const reporting = props.device.testReporting !== false;
    const {onLevel} = props;
    useEffect(() => {
      if (given) onLevel(props.device.id, given, reporting);
    }, [given, reporting, onLevel, props.device.id]);
    return <Tile {...props} onLevel={given ? () => {} : onLevel} />;
  };
}

export const TILES: TileSlots = Object.fromEntries(
  Object.entries(DASHBOARD_TILES).map(([type, Tile]) => [type, Tile && withTestLevel(Tile)]),
);

/** A Shelly sensor in a role, whose tile reports the level given (and whether it has reported). */
export const sensor = (id: string, role: string, testLevel: Level = 'ok', testReporting = testLevel !== 'none') => ({
  id,
  type: 'shelly_sensor',
  role,
  name: id,
  testLevel,
  testReporting,
});

/** The devices of a vessel, active, named "Sea Otter", the user a co-owner of it. */
export function seed(devices: unknown[], vid = 'v1') {
  localStorage.setItem('lt_active_vehicle_id', vid);
  localStorage.setItem('lt_my_role', 'coowner');
  localStorage.setItem('lt_devices', JSON.stringify(devices));
  localStorage.setItem('lt_vessel_name', 'Sea Otter');
}

/** The names of the tiles in sight, in their order on the page (a tile is a button unless edited). */
export const tileNames = () =>
  [...(document.querySelector('.dashboard-grid') as HTMLElement).querySelectorAll('.dashboard-cell > [aria-label]')]
    .filter((tile) => !tile.closest('[hidden]'))
    .map((tile) => tile.getAttribute('aria-label'));

export function show(issues: DashboardIssue[] = [], onNavigate = vi.fn(), props: Partial<DashboardProps> = {}) {
  return render(<Dashboard onNavigate={onNavigate} tiles={TILES} issues={() => issues} {...props} />);
}
