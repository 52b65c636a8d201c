// The vessel's position sources as the watches need them: which exist, which report through the
// hub or a router agent, and whether the vessel has any source besides this device.

import {localGpsSources} from '../../positions/gps_sources';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {locationHolders} from './location_holders';

const enabled = (device: VesselDevice) => device.enabled !== false;

/** The vessel's enabled position source records, in list order. */
export function positionSources(devices: readonly VesselDevice[]): VesselDevice[] {
  return devices.filter((device) => device.type === 'gps_source' && enabled(device));
}

export const sourceKind = (source: VesselDevice): string =>
  typeof source.gpsSource === 'string' ? source.gpsSource : '';

/** A source the hub or a router agent reads and reports, rather than this device. */
export const reportsThroughHub = (source: VesselDevice): boolean =>
  source.gpsViaHub === true ||
  (typeof source.gpsRouterId === 'string' && source.gpsRouterId !== '') ||
  sourceKind(source) === 'starlink';

/**
 * Whether the vessel has a position source: one besides this device's (the same the position
 * poller reads: a source record, or a router that provides position and that the hub does not
 * manage), or this device's location held for it.
 */
export function hasPositionSource(devices: readonly VesselDevice[], vid?: string): boolean {
  if (localGpsSources(devices).length > 0) return true;
  return locationHolders(vid).length > 0;
}

/** A vessel's own hub: a device with `hubRole`, or one whose id says it is a hub. */
export const isHubDevice = (device: VesselDevice): boolean =>
  enabled(device) && (device.hubRole === true || device.id.startsWith('hub_'));
