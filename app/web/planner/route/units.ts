// Display units of the planner: distances, speeds, running times, depths and heights.

export type DistanceUnit = 'nautical' | 'statute' | 'metric';
export type DepthUnit = 'ft' | 'm';

export const UNIT_TABLE: Record<DistanceUnit, {label: string; distance: string; speed: string}> = {
  nautical: {label: 'Nautical', distance: 'nm', speed: 'kn'},
  statute: {label: 'Statute', distance: 'mi', speed: 'mph'},
  metric: {label: 'Metric', distance: 'km', speed: 'km/h'},
};

const METRES_PER_UNIT: Record<DistanceUnit, number> = {nautical: 1852, statute: 1609.344, metric: 1000};
const KNOTS_TO_UNIT: Record<DistanceUnit, number> = {nautical: 1, statute: 1852 / 1609.344, metric: 1.852};

export function formatDistance(metres: number, unit: DistanceUnit): string {
  const value = metres / METRES_PER_UNIT[unit];
  return `${value.toFixed(Math.abs(value) < 1 ? 2 : 1)} ${UNIT_TABLE[unit].distance}`;
}

export function formatSpeed(knots: number, unit: DistanceUnit): string {
  return `${(knots * KNOTS_TO_UNIT[unit]).toFixed(1)} ${UNIT_TABLE[unit].speed}`;
}

export function speedInputText(knots: number | null, unit: DistanceUnit): string {
  if (knots === null || !(knots > 0)) return '';
  return String(Math.round(knots * KNOTS_TO_UNIT[unit] * 10) / 10);
}

export function parseSpeedInput(text: string, unit: DistanceUnit): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const value = Number(trimmed);
  if (!Number.isFinite(value) || value <= 0) return null;
  return value / KNOTS_TO_UNIT[unit];
}

export function formatDuration(seconds: number): string {
  const total = Math.max(0, Math.round(seconds / 60));
  if (total < 60) return `${total}m`;
  const hours = Math.floor(total / 60);
  if (hours >= 24) return `${Math.floor(hours / 24)}d ${hours % 24}h`;
  return `${hours}h ${total % 60}m`;
}

export const METRES_PER_FOOT = 0.3048;

/** A depth or height in the display unit: one decimal in feet, two in metres; null is "Not set". */
export function formatDepth(metres: number | null, unit: DepthUnit): string {
  if (metres === null) return 'Not set';
  return unit === 'ft' ? `${(metres / METRES_PER_FOOT).toFixed(1)} ft` : `${metres.toFixed(2)} m`;
}

/** Reads a depth or height typed in the display unit into metres within (0, maxM]; else null. */
export function parseDepthInput(text: string, unit: DepthUnit, maxM: number): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const value = Number(trimmed);
  if (!Number.isFinite(value)) return null;
  const metres = unit === 'ft' ? value * METRES_PER_FOOT : value;
  return metres > 0 && metres <= maxM ? metres : null;
}
