// Whether the vessel's sensors should report to its hub on the boat's LAN as well as the cloud,
// or to the cloud alone: only when a hub of this vessel answers here, is enabled, and accepts
// sensor reports armed with the vessel's webhook secret. The answer is kept for a minute.

import {localStore} from '../../base/storage';
import {invokeNative} from '../../platform/bridge';
import {isNativeBuild} from '../../platform/build_flags';
import {getDevices} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {isLoopbackHost, sensorHub} from './sensor_hub';

export interface SensorReportTarget {
  kind: 'hub' | 'cloud';
  base: string;
  reason: string;
}

export const REASONS = {
  browser: 'A browser can’t reach the vessel’s network, so sensors report to the cloud.',
  noHub: 'No hub on this vessel — sensors report straight to the cloud.',
  noHost: 'The hub’s address on the boat’s network isn’t known yet, so sensors keep reporting to the cloud.',
  noAnswer: 'The hub didn’t answer on this network — sensors keep reporting to the cloud so alerts still work.',
  otherVessel: 'The hub answering on this network belongs to another vessel — sensors keep reporting to the cloud.',
  paused: 'The hub’s reporting is paused — sensors keep reporting to the cloud.',
  noSecret: 'This vessel’s webhook secret isn’t available here yet, so sensors keep reporting to the cloud.',
  notArmed:
    'The hub isn’t accepting sensor reports yet — sensors keep reporting to the cloud, which is the safe place for them until it is.',
  hub: 'Sensors report to the hub on the boat’s network as well as the cloud, so a flood closes the valve even with the internet down.',
} as const;

export const armedKey = (vid: string) => `lt_hub_shelly_armed_${vid}`;

const CACHE_MS = 60000;
const cache = new Map<string, {at: number; target: SensorReportTarget}>();

export function resetSensorReportTarget(): void {
  cache.clear();
}

const vesselHasHub = () =>
  getDevices().some(
    (d) => d.enabled !== false && (d.hubRole === true || (typeof d.id === 'string' && d.id.startsWith('hub_'))),
  );

async function sensorHost(): Promise<string> {
  const stored = sensorHub().hubHost().trim();
  if (stored && !isLoopbackHost(stored)) return stored;
  try {
    const own = (await invokeNative('get_local_ip')).trim();
    return own && !isLoopbackHost(own) ? own : '';
  } catch {
    return '';
  }
}

export async function sensorReportTarget(
  cloudBase: string,
  secret: string,
  now: () => number = Date.now,
): Promise<SensorReportTarget> {
  const hub = sensorHub();
  const vid = readActiveVehicleId();
  const port = hub.hubPort();
  const key = [vid, cloudBase, `${hub.hubHost()}:${port}`, secret ? '1' : '0'].join('|');
  const kept = cache.get(key);
  if (kept && now() - kept.at < CACHE_MS) return kept.target;
  const target = await decide(cloudBase, secret, vid, port);
  cache.set(key, {at: now(), target});
  return target;
}

async function decide(cloudBase: string, secret: string, vid: string, port: number): Promise<SensorReportTarget> {
  const cloud = (reason: string): SensorReportTarget => ({kind: 'cloud', base: cloudBase, reason});
  if (!isNativeBuild) return cloud(REASONS.browser);
  if (!vesselHasHub()) return cloud(REASONS.noHub);
  const hub = sensorHub();
  let host = await sensorHost();
  if (!host) return cloud(REASONS.noHost);
  let status = await hub.probe(host, port);
  if (!status) {
    const found = await hub.locate().catch(() => null);
    if (found) {
      host = found;
      status = await hub.probe(found, port);
    }
  }
  if (!status) return cloud(REASONS.noAnswer);
  const mine = vid !== '' && status.vid === vid;
  const enabled = status.enabled !== false;
  let armed = status.shellyIngestArmed === true;
  if (mine && enabled && secret) {
    if (!armed || localStore.text(armedKey(vid)) !== secret) {
      try {
        const answer = await hub.configure({shellySecret: secret});
        armed =
          typeof answer === 'object' &&
          answer !== null &&
          (answer as {shellyIngestArmed?: unknown}).shellyIngestArmed === true;
      } catch {
        armed = false;
      }
      if (armed) localStore.setText(armedKey(vid), secret);
      else localStore.remove(armedKey(vid));
    }
  }
  if (!mine) return cloud(REASONS.otherVessel);
  if (!enabled) return cloud(REASONS.paused);
  if (!secret) return cloud(REASONS.noSecret);
  if (!armed) return cloud(REASONS.notArmed);
  return {kind: 'hub', base: `http://${host}:${port}`, reason: REASONS.hub};
}
