// What the buttons of a Shelly device's panel do: each call goes to the device on the LAN with
// the vessel's device password, stores what it learnt on the device's record, and answers the
// line shown under the panel. A failed call never changes the record.

import {config} from '../../base/config';
import {messageOf} from '../../base/errors';
import {asRecord} from '../../base/json';
import {resolveDevicePassword, vesselWebhookSecret} from '../../devices/secrets/vessel_secrets';
import {desiredFloodHooks, wakeAndWire, wakeHosts} from '../../devices/shelly/hub_wiring';
import {sensorReportTarget} from '../../devices/shelly/report_target';
import {
  bindRpc,
  checkFirmware,
  deviceLocalHost,
  disableBluetooth,
  type ShellyCall,
  setDisplayUnit,
  setVoltageOffset,
  signedInDeviceInfo,
  startFirmwareUpdate,
  voltmeterId,
} from '../../devices/shelly/shelly_rpc';
import {agentOwnsReporting, wireCloudWebhooks, wireHubWebhooks} from '../../devices/shelly/webhooks';
import {invokeNative} from '../../platform/bridge';
import {vesselValue} from '../../vessel/config_keys';
import {getDevices, saveDevices, updateDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {isBatteryPowered} from './device_list';
import {PANEL_TEXTS as T} from './texts';

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const cloudEndpoint = () => config.cloudApiBase.replace(/\/+$/, '');

async function deviceRpc(host: string): Promise<ShellyCall> {
  return bindRpc(host, await resolveDevicePassword(readActiveVehicleId()));
}

/** Drops fields from a device's record (a JSON record cannot hold an absent value). */
export function clearDeviceFields(id: string, fields: readonly string[], set: Record<string, unknown> = {}): void {
  saveDevices(
    getDevices().map((d) => {
      if (d.id !== id) return d;
      const next: VesselDevice = {...d, ...(set as VesselDevice), id};
      for (const field of fields) delete next[field];
      return next;
    }),
  );
}

export async function testLocalIp(device: VesselDevice): Promise<string> {
  try {
    const password = await resolveDevicePassword(readActiveVehicleId());
    const info = asRecord(await signedInDeviceInfo(bindRpc(text(device.localIp).trim(), password))) ?? {};
    return `✓ Reachable — ${text(info.model) || text(info.app) || text(info.id) || 'Shelly'}`;
  } catch (reason) {
    return `✗ ${messageOf(reason) || 'Unreachable'}`;
  }
}

export const NOTHING_WIRED =
  'The sensor answered but took none of its report destinations — try again while it is awake.';
export const AGENT_REPORTS =
  'A router agent reports for this sensor, so its report destinations were left as they are.';

export async function setUpAlerts(device: VesselDevice, say: (line: string) => void): Promise<string> {
  const vid = readActiveVehicleId();
  const deviceId = text(device.shellyDeviceId);
  const cloudBase = cloudEndpoint();
  const password = await resolveDevicePassword(vid);
  const secret = await vesselWebhookSecret({vid});
  const addresses = await invokeNative('local_ipv4s').catch(() => [] as string[]);
  const localIp = text(device.localIp).trim();
  const desired = desiredFloodHooks(deviceId, text(device.role), secret, vid, cloudBase);
  const result = await wakeAndWire(deviceId, desired, {
    hosts: wakeHosts(localIp || undefined, addresses),
    rpc: (host) => bindRpc(host, password),
    onProgress: say,
  });
  if (!result.ok || result.host === null) return `✗ ${result.detail}`;
  let done = result.detail;
  if (desired.length === 0) {
    // Not a flood sensor: no alarm hooks of its own, so while it is awake it gets the report
    // hooks of every sensor; an empty wiring must not read as verified.
    const target = await sensorReportTarget(cloudBase, secret);
    const rpc = bindRpc(result.host, password);
    const previous = text(device.webhookCloudBase);
    const prior = previous && previous !== cloudBase ? previous : undefined;
    const wired =
      target.kind === 'hub'
        ? await wireHubWebhooks(rpc, {hubBase: target.base, cloudBase}, vid, deviceId, secret, prior)
        : await wireCloudWebhooks(rpc, cloudBase, vid, deviceId, prior, secret);
    if (agentOwnsReporting(wired)) done = AGENT_REPORTS;
    else if (wired.length === 0) return `✗ ${NOTHING_WIRED}`;
    else done = target.reason;
  }
  updateDevice(device.id, {webhookCloudBase: cloudBase, localIp: result.host});
  return `✓ ${done}`;
}

export async function turnBluetoothOff(device: VesselDevice): Promise<string> {
  try {
    await disableBluetooth(await deviceRpc(deviceLocalHost(device)));
    return T.bluetoothOff;
  } catch (reason) {
    return `✗ ${messageOf(reason) || 'Unreachable'}`;
  }
}

const wakeHint = (device: VesselDevice) => (isBatteryPowered(device) ? ' — wake it (press its button) and retry' : '');

export async function checkForUpdate(device: VesselDevice, say: (line: string) => void): Promise<string> {
  const host = deviceLocalHost(device);
  if (!host) return T.noLocalAddress;
  say('Checking…');
  const found = await checkFirmware(await deviceRpc(host));
  // The device answers its version whenever it is reached: without one it was not.
  if (found.version === undefined) return `Couldn't reach the device${wakeHint(device)}.`;
  clearDeviceFields(device.id, found.updateVersion ? [] : ['fwUpdateVersion'], {
    fwVersion: found.version,
    ...(found.updateVersion ? {fwUpdateVersion: found.updateVersion} : {}),
  });
  return found.updateVersion ? `Update available: v${found.updateVersion}` : 'Up to date.';
}

export async function updateFirmware(device: VesselDevice, say: (line: string) => void): Promise<string> {
  const host = deviceLocalHost(device);
  if (!host) return T.noLocalAddress;
  say('Updating… the device downloads + reboots (~1–2 min). Keep it powered.');
  try {
    await startFirmwareUpdate(await deviceRpc(host));
    return 'Update started — re-check in a couple minutes once it reboots.';
  } catch {
    return 'Failed to start the update.';
  }
}

/** The unit the device's display gets: its own, else the vessel's, else by the unit system. */
export function displayUnitOf(device: VesselDevice): 'c' | 'f' {
  const own = text(device.tempUnit);
  if (own === 'c' || own === 'f') return own;
  const vessel = vesselValue('lt_temp_unit');
  if (vessel === 'c' || vessel === 'f') return vessel;
  return vesselValue('lt_unit') === 'metric' ? 'c' : 'f';
}

export async function syncDisplayUnit(device: VesselDevice): Promise<string> {
  const unit = displayUnitOf(device);
  try {
    await setDisplayUnit(await deviceRpc(deviceLocalHost(device)), unit);
    return `✓ Device display set to ${unit === 'f' ? '°F' : '°C'}`;
  } catch (reason) {
    return `✗ ${messageOf(reason) || 'Unreachable'} — wake the sensor (button press) and retry`;
  }
}

const volts = (value: number) => `${value.toFixed(2)} V`;

export async function readCalibration(device: VesselDevice): Promise<string> {
  try {
    const status = await (await deviceRpc(deviceLocalHost(device)))('Shelly.GetStatus', {});
    const id = voltmeterId(status);
    const meter = id === null ? null : asRecord(asRecord(status)?.[`voltmeter:${id}`]);
    if (!meter || typeof meter.voltage !== 'number') return 'no voltmeter — enable it first';
    const corrected = typeof meter.xvoltage === 'number' ? ` → ${volts(meter.xvoltage)}` : '';
    return `raw ${volts(meter.voltage)}${corrected}`;
  } catch (reason) {
    return `✗ ${messageOf(reason) || 'unreachable'}`;
  }
}

/** The offset an Apply sends: the given one, else the field as a decimal (empty: the stored one or 0). */
export function offsetToApply(field: string, stored: unknown, given?: number): number {
  if (given !== undefined) return given;
  const typed = field.trim().replace(',', '.');
  if (typed === '') return typeof stored === 'number' && Number.isFinite(stored) ? stored : 0;
  return /^[+-]?(\d+\.?\d*|\.\d+)$/.test(typed) ? Number(typed) : Number.NaN;
}

export async function applyCalibration(device: VesselDevice, field: string, given?: number): Promise<string> {
  const host = deviceLocalHost(device);
  if (!host) return '✗ No local address for this device.';
  const offset = offsetToApply(field, device.voltCalOffset, given);
  if (!Number.isFinite(offset)) return '✗ Enter a numeric offset (e.g. 0.32 or -0.15).';
  try {
    const rpc = await deviceRpc(host);
    const id = voltmeterId(await rpc('Shelly.GetStatus', {}));
    if (id === null) return '✗ No voltmeter component — click “Enable voltmeter” first.';
    await setVoltageOffset(rpc, id, offset);
  } catch (reason) {
    return `✗ ${messageOf(reason) || 'failed'}${isBatteryPowered(device) ? ' — wake the device and retry' : ''}`;
  }
  if (offset === 0) {
    clearDeviceFields(device.id, ['voltCalOffset']);
    return '✓ Offset cleared on the device — showing raw reading.';
  }
  updateDevice(device.id, {voltCalOffset: offset});
  return `✓ Offset ${offset >= 0 ? '+' : ''}${offset} V written to the device (local + cloud now corrected).`;
}
