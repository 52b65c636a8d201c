// Who serves the vessel's live position and its watch lease: the vessel's own hub, else a router
// whose reporting agent is enrolled; and which views want them.

import type {LocationSource} from '../../base/events';
import {type HubCallOptions, hasLanReach} from '../../hub/hub_client';
import {LOCATION_SOURCE_LABELS} from '../../vessel/location';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {isDemoVessel} from '../../vessel/vessel_keys';
import {isHubDevice, positionSources, reportsThroughHub, sourceKind} from '../presence/position_sources';

export const LIVE_FEED_VIEWS: ReadonlySet<string> = new Set(['anchor', 'away', 'underway']);
export const LEASE_VIEWS: ReadonlySet<string> = new Set(['systems', 'anchor', 'underway', 'away', 'hub']);

const enrolledAgent = (device: VesselDevice) =>
  device.enabled !== false &&
  device.netAgentEnrolled === true &&
  typeof device.netHost === 'string' &&
  device.netHost.trim() !== '';

/** The hub options of the live feed's target, or null when nothing on the LAN can serve it. */
export function liveFeedTarget(devices: readonly VesselDevice[], vid: string): HubCallOptions | null {
  if (!vid || isDemoVessel(vid) || !hasLanReach()) return null;
  if (devices.some(isHubDevice)) return {vid};
  const agent = devices.find(enrolledAgent);
  return agent ? {vid, hubLite: {host: (agent.netHost as string).trim()}} : null;
}

/** Whether the vessel has a hub the cloud can lease a watch from. */
export function hasEnabledHub(devices: readonly VesselDevice[]): boolean {
  return devices.some((device) => isHubDevice(device) || enrolledAgent(device));
}

/** The source a position from the hub is credited to. */
export function hubPositionSource(devices: readonly VesselDevice[]): LocationSource {
  const kind = positionSources(devices).find(reportsThroughHub);
  const name = kind ? sourceKind(kind) : '';
  return Object.hasOwn(LOCATION_SOURCE_LABELS, name) ? (name as LocationSource) : 'nmea';
}
