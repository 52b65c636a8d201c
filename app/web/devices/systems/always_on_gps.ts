// Which of the vessel's always-on GPS sources have a fix: the enabled position sources read from an
// enabled router, judged by the `gpsFix` flag of that router's cloud record ("1" fix, "0" none).
// An old position must not pass for a current one when these have gone quiet.

import type {VesselDevice} from '../../vessel/vehicle_manager';
import {NO_ALWAYS_ON_FIX, ONE_ALWAYS_ON_FIX, routerUpNoFix} from './texts';

const enabled = (device: VesselDevice) => device.enabled !== false;

export interface AlwaysOnSource {
  source: VesselDevice;
  routerId: string;
}

/** The enabled `gps_source` records attached to an enabled router of the vessel. */
export function alwaysOnSources(devices: readonly VesselDevice[]): AlwaysOnSource[] {
  const routers = new Set(devices.filter((d) => d.type === 'network_device' && enabled(d)).map((d) => d.id));
  return devices
    .filter((d) => d.type === 'gps_source' && enabled(d))
    .map((source) => ({source, routerId: typeof source.gpsRouterId === 'string' ? source.gpsRouterId : ''}))
    .filter(({routerId}) => routers.has(routerId));
}

export interface AlwaysOnCheck {
  /** The warning after "⚠️ ", or null when there is nothing to warn of. */
  headline: string | null;
  /** One line per source without a fix. */
  lines: string[];
}

/**
 * The card's note. `fixOf` gives a router's `gpsFix` as its cloud record holds it; a router not
 * heard from yet counts neither way.
 */
export function alwaysOnCheck(sources: readonly AlwaysOnSource[], fixOf: (routerId: string) => unknown): AlwaysOnCheck {
  const fixed = sources.filter(({routerId}) => flag(fixOf(routerId)) === '1');
  const missing = sources.filter(({routerId}) => flag(fixOf(routerId)) === '0');
  if (missing.length === 0 || fixed.length > 1) return {headline: null, lines: []};
  return {
    headline: fixed.length === 0 ? NO_ALWAYS_ON_FIX : ONE_ALWAYS_ON_FIX,
    lines: missing.map(({source}) => routerUpNoFix(sourceName(source))),
  };
}

const sourceName = (source: VesselDevice) =>
  typeof source.name === 'string' && source.name.trim() !== '' ? source.name.trim() : 'GPS';

// The record may carry the flag as text, a number or a boolean.
function flag(value: unknown): '1' | '0' | null {
  if (value === '1' || value === 1 || value === true) return '1';
  if (value === '0' || value === 0 || value === false) return '0';
  return null;
}
