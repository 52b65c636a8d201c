// Which devices get a dashboard tile and in what natural order: the enabled valves, then the
// enabled Shelly sensors by their reported level and role, then the enabled network devices; and
// where a tile's "open" leads.

import type {SectionId} from '../../vessel/systems_sections';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {LEVEL_ORDER, type Level} from './texts';

const ROLE_ORDER = ['Flood Sensor', 'Low Power Sensor', 'High Power Sensor', 'Environmental Sensor', 'Switch'];

const enabled = (d: VesselDevice) => d.enabled !== false;
const roleRank = (d: VesselDevice) => ROLE_ORDER.indexOf(typeof d.role === 'string' ? d.role : '');

export function tileDevices(devices: readonly VesselDevice[], levels: ReadonlyMap<string, Level>): VesselDevice[] {
  const valves = devices.filter((d) => d.type === 'linktap_valve' && enabled(d));
  const levelRank = (d: VesselDevice) => LEVEL_ORDER.indexOf(levels.get(d.id) ?? 'none');
  const sensors = devices
    .filter((d) => d.type === 'shelly_sensor' && enabled(d))
    .map((d, i) => ({d, i}))
    .sort((a, b) => levelRank(a.d) - levelRank(b.d) || roleRank(a.d) - roleRank(b.d) || a.i - b.i)
    .map(({d}) => d);
  const network = devices.filter((d) => d.type === 'network_device' && enabled(d));
  return [...valves, ...sensors, ...network];
}

/** The page a tile of this category opens. */
export function pageOfCategory(category: string): SectionId {
  switch (category) {
    case 'connectivity':
      return 'connectivity';
    case 'high_water':
      return 'flood';
    case 'fresh_water':
      return 'water';
    case 'environment':
      return 'environment';
    default:
      return 'power';
  }
}

/** A tile device's look in the status list and the tiles: icon, colour and category. */
export function tileLook(device: VesselDevice): {icon: string; color: string; category: string} {
  if (device.type === 'linktap_valve') return {icon: '💧', color: '#3b82f6', category: 'fresh_water'};
  if (device.type === 'network_device') return {icon: '📶', color: '#a78bfa', category: 'connectivity'};
  switch (device.role) {
    case 'Flood Sensor':
      return {icon: '🚨', color: '#3b82f6', category: 'high_water'};
    case 'Low Power Sensor':
      return {icon: '🔋', color: '#0b7a4c', category: 'batteries'};
    case 'High Power Sensor':
      return {icon: '⚡', color: '#f59e0b', category: 'shore_power'};
    case 'Environmental Sensor':
      return {icon: '🌡️', color: '#a78bfa', category: 'environment'};
    default:
      return {icon: '📟', color: '#64748b', category: 'batteries'};
  }
}

export function deviceLabel(device: VesselDevice): string {
  const name = typeof device.name === 'string' ? device.name.trim() : '';
  if (name) return name;
  return typeof device.role === 'string' && device.role ? device.role : device.id;
}
