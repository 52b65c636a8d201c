// The two roads that turn a Shelly device into a sensor or switch of the active vessel: a new
// device through its own setup hotspot (where it answers at 192.168.33.1), and a device already
// on the boat's network at the address the user types. Each step but the identity read (manual
// road) and the Wi-Fi hand-over (hotspot road) is best effort: the health check finds the rest.
// The alert destinations are written where the vessel's sensors report (the hub, or the cloud),
// and the device counts as armed only when that road will take its reports: the vessel's webhook
// secret is on them and the device took them; otherwise the road says what is missing.

import {config} from '../../base/config';
import {messageOf} from '../../base/errors';
import {newRecordId} from '../../base/ids';
import {asList, asRecord, type JsonRecord} from '../../base/json';
import {lanFetch} from '../../platform/lan_fetch';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {
  fetchWebhookSecret,
  resolveDevicePassword,
  saveVesselWifi,
  vesselWebhookSecret,
} from '../secrets/vessel_secrets';
import {realWaits, type Waits} from '../shelly/hub_wiring';
import {sensorReportTarget} from '../shelly/report_target';
import {
  bindRpc,
  checkFirmware,
  disableBluetooth,
  ensureVoltmeter,
  type ShellyCall,
  type ShellyRole,
  setDeviceAuth,
  setDisplayUnit,
  shellyDeviceRole,
  shellyRpc,
  signedInDeviceInfo,
} from '../shelly/shelly_rpc';
import {wireCloudWebhooks, wireHubWebhooks} from '../shelly/webhooks';
import {ARMING} from './texts';

export const AP_HOST = '192.168.33.1';
export const UNKNOWN_ID = 'UNKNOWN_SHELLY';

export const WRONG_PASSWORD =
  '🔒 Wrong password. Re-enter the device password and retry — or factory reset the device and add it fresh via Wi-Fi.';
export const PASSWORD_PROTECTED =
  '🔒 This device is password-protected. Enter its password below and retry — or factory reset it and add it fresh via Wi-Fi.';
export const WIFI_REJECTED = 'Device rejected the Wi-Fi settings';
// A sentence's own full stop gives way to the one after it.
const clause = (message: string) => message.replace(/\.+$/, '');
export const hotspotStop = (message: string) => `Error: ${clause(message)}. Are you connected to the Shelly AP?`;
export const manualStop = (message: string) =>
  `Error: ${clause(message)}. Ensure the IP is correct and on your network.`;

/** Whether the device's reports will be taken, and why (not). */
export interface Arming {
  armed: boolean;
  /** Where it reports once armed. */
  where: 'hub' | 'cloud' | null;
  reason: string;
}

export interface Detected {
  id: string;
  role: ShellyRole | null;
  hardware: string;
  version?: string;
  updateVersion?: string;
  arming?: Arming;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function detectedOf(info: unknown): Detected {
  const r = asRecord(info);
  const detected: Detected = {
    id: text(r.id) || text(r.mac) || UNKNOWN_ID,
    role: shellyDeviceRole(r),
    hardware: text(r.model) || text(r.app) || text(r.id),
  };
  if (text(r.ver)) detected.version = text(r.ver);
  return detected;
}

const cloudEndpoint = () => config.cloudApiBase.replace(/\/+$/, '');

const quietly = async (work: () => Promise<unknown>) => {
  try {
    await work();
  } catch {
    // Best effort: the health check finds and fixes what is left.
  }
};

/**
 * Writes the device's alert destinations where the vessel's sensors report; armed only with the
 * vessel's webhook secret on them (fetched again once when missing) and at least one taken.
 */
export async function armSensor(rpc: ShellyCall, vid: string, deviceId: string, signedIn: boolean): Promise<Arming> {
  const notArmed = (reason: string): Arming => ({armed: false, where: null, reason});
  if (deviceId === UNKNOWN_ID) return notArmed(ARMING.unknownDevice);
  if (!signedIn) return notArmed(ARMING.signedOut);
  let secret = await vesselWebhookSecret({vid}).catch(() => '');
  if (!secret) secret = (await fetchWebhookSecret(vid).catch(() => ({secret: ''}))).secret;
  if (!secret) return notArmed(ARMING.noSecret);
  const cloudBase = cloudEndpoint();
  const target = await sensorReportTarget(cloudBase, secret);
  let wired: string[] = [];
  try {
    wired =
      target.kind === 'hub'
        ? await wireHubWebhooks(rpc, {hubBase: target.base, cloudBase}, vid, deviceId, secret)
        : await wireCloudWebhooks(rpc, cloudBase, vid, deviceId, undefined, secret);
  } catch {
    wired = [];
  }
  if (wired.length === 0) return notArmed(ARMING.nothingTaken);
  return {armed: true, where: target.kind, reason: target.reason};
}

/** "🔌 Check connection": whether this computer is on the device's hotspot. */
export async function checkHotspot(): Promise<{ok: true; label: string} | {ok: false}> {
  try {
    const answer = await lanFetch(`http://${AP_HOST}/rpc/Shelly.GetDeviceInfo`, {timeoutMs: 5000});
    const info = asRecord(JSON.parse(await answer.text()));
    return {ok: true, label: text(info.model) || text(info.app) || text(info.id) || 'Shelly device'};
  } catch {
    return {ok: false};
  }
}

export interface ScannedNetwork {
  ssid: string;
  rssi: number;
}

/** The networks the device sees, each once with its strongest signal, strongest first. */
export async function scanNetworks(): Promise<ScannedNetwork[]> {
  const answer = asRecord(await shellyRpc(AP_HOST, 'Wifi.Scan', {}));
  const found = new Map<string, number>();
  for (const entry of asList(answer.results ?? answer.aps)) {
    const network = asRecord(entry);
    const ssid = text(network.ssid);
    if (!ssid) continue;
    const rssi = typeof network.rssi === 'number' ? network.rssi : -100;
    found.set(ssid, Math.max(found.get(ssid) ?? -Infinity, rssi));
  }
  return [...found].map(([ssid, rssi]) => ({ssid, rssi})).sort((a, b) => b.rssi - a.rssi);
}

export interface HotspotInput {
  vid: string;
  ssid: string;
  password: string;
  remember: boolean;
  signedIn: boolean;
  tempUnit: 'c' | 'f';
}

/** The hotspot road; throws the stop sentence when the Wi-Fi hand-over fails. */
export async function runHotspotRoad(input: HotspotInput, onProgress: (text: string) => void): Promise<Detected> {
  if (input.remember) void saveVesselWifi(input.vid, input.ssid, input.password);
  let detected: Detected = {id: UNKNOWN_ID, role: null, hardware: ''};
  const open = bindRpc(AP_HOST);
  onProgress('Getting Device ID (1/3)...');
  try {
    detected = detectedOf(await open('Shelly.GetDeviceInfo', {}));
    if (detected.role === 'Low Power Sensor') {
      onProgress('Enabling voltmeter…');
      await quietly(() => ensureVoltmeter(open, {reboot: false}));
    }
    if (detected.role === 'Environmental Sensor') await quietly(() => setDisplayUnit(open, input.tempUnit));
  } catch {
    // An unknown device is still added; its id is "UNKNOWN_SHELLY".
  }
  onProgress('Setting up alerts (2/3)...');
  detected.arming = await armSensor(open, input.vid, detected.id, input.signedIn);
  const vesselPassword = await resolveDevicePassword(input.vid);
  if (vesselPassword && detected.id !== UNKNOWN_ID) {
    onProgress('Securing with vessel password…');
    await quietly(() => setDeviceAuth(AP_HOST, detected.id, vesselPassword, vesselPassword));
  }
  onProgress('Sending Wi-Fi Credentials (3/3)...');
  try {
    await shellyRpc(
      AP_HOST,
      'Wifi.SetConfig',
      {config: {sta: {ssid: input.ssid, pass: input.password, is_open: input.password === '', enable: true}}},
      vesselPassword,
    );
  } catch (reason) {
    throw new Error(hotspotStop(messageOf(reason, WIFI_REJECTED)));
  }
  return detected;
}

export interface ManualInput {
  vid: string;
  address: string;
  password: string;
  signedIn: boolean;
  tempUnit: 'c' | 'f';
}

const LOCKED = /password|401|auth|unauthor/;

/** The manual road; throws the stop sentence when the device cannot be read. */
export async function runManualRoad(
  input: ManualInput,
  onProgress: (text: string) => void,
  waits: Waits = realWaits,
): Promise<Detected> {
  const {address, password} = input;
  const typed = bindRpc(address, password || null);
  onProgress('Connecting to device…');
  let info: unknown;
  try {
    info = await signedInDeviceInfo(typed);
  } catch (reason) {
    const message = messageOf(reason);
    if (LOCKED.test(message.toLowerCase())) throw new Error(password ? WRONG_PASSWORD : PASSWORD_PROTECTED);
    throw new Error(manualStop(message));
  }
  const detected = detectedOf(info);
  onProgress('Checking firmware…');
  const firmware = await checkFirmware(typed).catch(() => ({}) as Awaited<ReturnType<typeof checkFirmware>>);
  if (firmware.version) detected.version = firmware.version;
  if (firmware.updateVersion) detected.updateVersion = firmware.updateVersion;
  if (detected.role === 'Low Power Sensor') {
    onProgress('Enabling voltmeter…');
    try {
      if ((await ensureVoltmeter(typed, {reboot: true})).rebooted) {
        onProgress('Waiting for the device to restart…');
        if (!(await waitForRestart(typed, waits))) onProgress('Device is slow to restart — continuing…');
      }
    } catch {
      // Best effort.
    }
  }
  onProgress('Setting up alerts…');
  detected.arming = await armSensor(typed, input.vid, detected.id, input.signedIn);
  if (detected.role === 'Environmental Sensor') await quietly(() => setDisplayUnit(typed, input.tempUnit));
  const vesselPassword = await resolveDevicePassword(input.vid);
  if (vesselPassword && vesselPassword !== password) {
    onProgress('Securing with vessel password…');
    await quietly(() => setDeviceAuth(address, detected.id, vesselPassword, password || null));
  }
  onProgress('Switching Bluetooth off…');
  await quietly(() => disableBluetooth(bindRpc(address, vesselPassword || password || null)));
  return detected;
}

const RESTART_POLL_MS = 2000;
const RESTART_LIMIT_MS = 30000;

async function waitForRestart(rpc: ReturnType<typeof bindRpc>, waits: Waits): Promise<boolean> {
  const start = waits.now();
  while (waits.now() - start < RESTART_LIMIT_MS) {
    await waits.sleep(RESTART_POLL_MS);
    try {
      await rpc('Shelly.GetDeviceInfo', {});
      return true;
    } catch {
      // Still restarting.
    }
  }
  return false;
}

/** The vessel's record of the confirmed device. */
export function shellyDeviceRecord(
  detected: Detected,
  role: ShellyRole,
  name: string,
  manualAddress?: string,
  random?: () => number,
): VesselDevice {
  const record: JsonRecord & {id: string} = {
    id: newRecordId('sh', random),
    type: 'shelly_sensor',
    role,
    name: name.trim() || role,
    shellyDeviceId: detected.id,
    batteryPowered: role === 'Flood Sensor' || role === 'Environmental Sensor',
  };
  // An unknown device has no name on the network to look for.
  if (detected.id !== UNKNOWN_ID && detected.id.toLowerCase().includes('shelly'))
    record.mdnsHost = `${detected.id.toLowerCase()}.local`;
  if (detected.version) record.fwVersion = detected.version;
  if (detected.updateVersion) record.fwUpdateVersion = detected.updateVersion;
  if (manualAddress) record.localIp = manualAddress.trim();
  return record;
}
