// The sections of the vessel dashboard, in their order, and which of them the strip shows: the
// dashboard always; the others as the user chose for this vessel on this device (`lt_systems_tabs`),
// else when the vessel has an enabled device of the section's kind; location and presence always;
// and the section being viewed whatever the rest says.

import {isRecord} from '../base/json';
import type {VesselDevice} from './vehicle_manager';

/** Each section's colour underlines its button while it is open; the dashboard and water take the accent. */
const ACCENT = 'var(--accent-cyan)';

export const SECTIONS = [
  {id: 'dashboard', title: 'Dashboard', icon: '📊', color: ACCENT},
  {id: 'water', title: 'Water', icon: '💧', color: ACCENT},
  {id: 'power', title: 'Power', icon: '🔋', color: '#0b7a4c'},
  {id: 'flood', title: 'Flood', icon: '🚨', color: '#3b82f6'},
  {id: 'environment', title: 'Climate', icon: '🌡️', color: '#a78bfa'},
  {id: 'location', title: 'Location', icon: '📍', color: '#0b7a4c'},
  {id: 'presence', title: 'Away Mode', icon: '👋', color: '#f472b6'},
  {id: 'connectivity', title: 'Connectivity', icon: '📶', color: '#a78bfa'},
] as const;

export type SectionId = (typeof SECTIONS)[number]['id'];

export const SYSTEMS_TABS_KEY = 'lt_systems_tabs';

export function isSectionId(value: unknown): value is SectionId {
  return typeof value === 'string' && SECTIONS.some((section) => section.id === value);
}

/** The user's choices for one vessel: section → shown; other values are dropped. */
export function readSectionChoices(text: string | null, vid: string): Partial<Record<SectionId, boolean>> {
  let stored: unknown;
  try {
    stored = text === null ? null : JSON.parse(text);
  } catch {
    stored = null;
  }
  const mine = isRecord(stored) ? stored[vid] : null;
  const choices: Partial<Record<SectionId, boolean>> = {};
  if (!isRecord(mine)) return choices;
  for (const [id, value] of Object.entries(mine)) {
    if (!isSectionId(id) || id === 'dashboard') continue;
    if (value === 'shown') choices[id] = true;
    else if (value === 'hidden') choices[id] = false;
  }
  return choices;
}

const enabled = (device: VesselDevice) => device.enabled !== false;
const SENSOR_ROLES: Partial<Record<SectionId, readonly string[]>> = {
  power: ['Low Power Sensor', 'High Power Sensor', 'Switch'],
  flood: ['Flood Sensor'],
  environment: ['Environmental Sensor'],
};

function hasKind(section: SectionId, devices: readonly VesselDevice[]): boolean {
  if (section === 'location' || section === 'presence') return true;
  if (section === 'water') return devices.some((d) => d.type === 'linktap_valve' && enabled(d));
  if (section === 'connectivity') return devices.some((d) => d.type === 'network_device' && enabled(d));
  const roles = SENSOR_ROLES[section];
  return (
    roles !== undefined &&
    devices.some(
      (d) => d.type === 'shelly_sensor' && enabled(d) && typeof d.role === 'string' && roles.includes(d.role),
    )
  );
}

/** The sections the strip shows, in order. */
export function visibleSections(
  devices: readonly VesselDevice[],
  choices: Partial<Record<SectionId, boolean>>,
  active: SectionId,
): SectionId[] {
  return SECTIONS.map((s) => s.id).filter(
    (id) => id === 'dashboard' || id === active || (choices[id] ?? hasKind(id, devices)),
  );
}

/** The power section shows switches when the vessel has a "Switch" sensor. */
export const hasSwitches = (devices: readonly VesselDevice[]) =>
  devices.some((d) => d.type === 'shelly_sensor' && d.role === 'Switch');
