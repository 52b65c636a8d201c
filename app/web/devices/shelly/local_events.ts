// What the front end does with the reports that the desktop app's own receiver passes on, and the
// re-wiring after a successful read of a device over the LAN. A report naming a known device at a
// new address is trusted only when that address is on one of this computer's own /24s and the
// device there names itself with the device's id: otherwise anybody on the network could make the
// app send the vessel's device password to a host of their choosing, or move the device's address.

import {config} from '../../base/config';
import {emitWindowEvent} from '../../base/events';
import type {JsonRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import {invokeNative, listenNative} from '../../platform/bridge';
import {getDevices, updateDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {resolveDevicePassword, vesselWebhookSecret} from '../secrets/vessel_secrets';
import {ownPrefixes} from './hub_wiring';
import {sensorReportTarget} from './report_target';
import {bindRpc, identifyShelly, type ShellyCall} from './shelly_rpc';
import {agentOwnsReporting, wireCloudWebhooks, wireHubWebhooks, wireLocalWebhooks} from './webhooks';

export const lastStatusKey = (deviceId: string) => `sh_last_status_${deviceId}`;
export const APP_RECEIVER_PORT = 3030;
const appBase = (ip: string) => `http://${ip}:${APP_RECEIVER_PORT}`;

export interface LocalSensorEvent {
  event?: string;
  vid?: string;
  device?: string;
  ip?: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

function vesselShelly(deviceId: string): VesselDevice | undefined {
  const wanted = deviceId.toLowerCase();
  return getDevices().find(
    (d) => d.type === 'shelly_sensor' && d.enabled !== false && text(d.shellyDeviceId).toLowerCase() === wanted,
  );
}

/** Whether `ip` is on one of the computer's own /24s. */
export async function onOwnSubnet(ip: string): Promise<boolean> {
  const prefix = ip.split('.').slice(0, 3).join('.');
  try {
    return ownPrefixes(await invokeNative('local_ipv4s')).includes(prefix) && /^\d+\.\d+\.\d+\.\d+$/.test(ip);
  } catch {
    return false;
  }
}

/** Re-writes the app's own hooks on a sleepy device and stores the app's new address. */
async function wireAppHooks(device: VesselDevice, rpc: ShellyCall, vid: string): Promise<void> {
  const ip = text(await invokeNative('get_local_ip'));
  if (!ip) return;
  const previous = text(device.webhookAppIp);
  await wireLocalWebhooks(rpc, appBase(ip), vid, text(device.shellyDeviceId), previous ? appBase(previous) : undefined);
  if (ip !== previous) updateDevice(device.id, {webhookAppIp: ip});
}

export async function handleLocalSensorEvent(payload: LocalSensorEvent, now: () => number = Date.now): Promise<void> {
  try {
    const ip = text(payload.ip);
    const deviceId = text(payload.device);
    if (!ip || !deviceId) return;
    const device = vesselShelly(deviceId);
    if (!device) return;
    const moved = ip !== text(device.localIp);
    if (moved && !((await onOwnSubnet(ip)) && (await identifyShelly(ip, text(device.shellyDeviceId))))) return;
    const vid = readActiveVehicleId();
    const rpc = bindRpc(ip, await resolveDevicePassword(vid));
    let awake = false;
    try {
      const status = await rpc('Shelly.GetStatus', {});
      if (typeof status === 'object' && status !== null && !('error' in status)) {
        awake = true;
        localStore.setJson(lastStatusKey(deviceId), {at: now(), status});
        emitWindowEvent('shelly_status', {deviceId, status});
      }
    } catch {
      // Asleep again already: the report itself still counts.
    }
    if (moved) updateDevice(device.id, {localIp: ip});
    await wireAppHooks({...device, localIp: ip}, rpc, text(payload.vid) || vid);
    // Awake now: its report hooks go where the vessel's sensors should report (the hub, or the
    // cloud), without waiting for a later read of a sensor that is mostly asleep.
    if (awake) await rewireReportTarget({...device, localIp: ip}, rpc);
  } catch {
    // Nothing of this road is shown to the user.
  }
}

/** Listens to the desktop app's receiver for as long as the page runs; answers the stop. */
export function startLocalSensorEvents(): () => void {
  let stop: (() => void) | null = null;
  let stopped = false;
  void listenNative('shelly-local-event', (event) => void handleLocalSensorEvent(event.payload)).then((unlisten) => {
    if (stopped) unlisten();
    else stop = unlisten;
  });
  return () => {
    stopped = true;
    stop?.();
  };
}

// ---- re-wiring after a read over the LAN ----

const wiredThisPage = new Map<string, string>();

/**
 * Forgets which devices this page wired, so each test wires afresh.
 * @internal
 */
export function forgetWiring(): void {
  wiredThisPage.clear();
}

/** A device that sleeps between reports: battery-powered, or a flood or environmental sensor. */
export const isSleepyDevice = (d: JsonRecord) =>
  d.batteryPowered === true || d.role === 'Flood Sensor' || d.role === 'Environmental Sensor';

/**
 * After a successful read over the LAN: a sleepy device gets the app's own hooks, and every
 * device the report target's, once per target for this page's life (a failure tries again).
 */
export async function rewireAfterLocalRead(device: VesselDevice, rpc: ShellyCall): Promise<void> {
  const vid = readActiveVehicleId();
  if (!vid || !text(device.shellyDeviceId)) return;
  if (isSleepyDevice(device)) await wireAppHooks(device, rpc, vid).catch(() => null);
  await rewireReportTarget(device, rpc);
}

/** Points the device's report hooks at the vessel's report target, once per target in a page's life. */
async function rewireReportTarget(device: VesselDevice, rpc: ShellyCall): Promise<void> {
  const vid = readActiveVehicleId();
  const deviceId = text(device.shellyDeviceId);
  if (!vid || !deviceId) return;
  const cloudBase = config.cloudApiBase.replace(/\/+$/, '');
  const secret = await vesselWebhookSecret({vid});
  const target = await sensorReportTarget(cloudBase, secret);
  const memo = `${target.kind} ${target.base}`;
  if (wiredThisPage.get(device.id) === memo) return;
  wiredThisPage.set(device.id, memo);
  const previous = text(device.webhookCloudBase);
  const prior = previous && previous !== cloudBase ? previous : undefined;
  try {
    const wired =
      target.kind === 'hub'
        ? await wireHubWebhooks(rpc, {hubBase: target.base, cloudBase}, vid, deviceId, secret, prior)
        : await wireCloudWebhooks(rpc, cloudBase, vid, deviceId, prior, secret);
    // A router agent's own hooks are this device's report destination: recorded, left alone.
    if (wired.length === 0 && !agentOwnsReporting(wired)) throw new Error('nothing wired');
    updateDevice(device.id, {webhookCloudBase: cloudBase});
  } catch {
    wiredThisPage.delete(device.id);
  }
}
