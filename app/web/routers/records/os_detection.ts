// Whether a router runs Saltwhistler OS or its maker's firmware, asked of its agent on the LAN, and
// the background check that moves a router between the GL.iNet and Saltwhistler OS drivers when
// its firmware changed (after a flash, or a factory reset).

import {onWindowEvent} from '../../base/events';
import {isNativeBuild} from '../../platform/build_flags';
import {AGENT_OS_PATH} from '../agent/agent_paths';
import {hubLiteDoorCall, hubLiteTarget} from '../agent/door_call';
import {type SwOsInfo, swOsInfo, swOsTarget} from '../drivers/saltwhistler';
import {HubHttpError} from '../hub_door';
import {routerVessel, type VesselDevice} from '../vessel_access';

export type Detection = {verdict: 'saltwhistler'; os: SwOsInfo} | {verdict: 'vendor'} | {verdict: 'unknown'};

const DETECT_TIMEOUT_MS = 5000;
export const FIRST_CHECK_MS = 8000;

export async function detectRouterOs(device: {id?: string; netHost?: string}): Promise<Detection> {
  const target = swOsTarget(device);
  if (target === null) return {verdict: 'unknown'};
  try {
    const os = swOsInfo(await hubLiteDoorCall(target, AGENT_OS_PATH, {timeoutMs: DETECT_TIMEOUT_MS}, {lanOnly: true}));
    return os ? {verdict: 'saltwhistler', os} : {verdict: 'unknown'};
  } catch (reason) {
    return reason instanceof HubHttpError && reason.status === 501 ? {verdict: 'vendor'} : {verdict: 'unknown'};
  }
}

/** The device fields to change after a detection; null when nothing changes. */
export function routerVendorSwitch(
  device: {netVendor?: string},
  detection: Detection,
): Partial<Pick<VesselDevice, 'netVendor' | 'netFirmware'>> | null {
  if (detection.verdict === 'saltwhistler' && device.netVendor === 'glinet') {
    return detection.os.version
      ? {netVendor: 'saltwhistler', netFirmware: `Saltwhistler OS ${detection.os.version}`}
      : {netVendor: 'saltwhistler'};
  }
  if (detection.verdict === 'vendor' && device.netVendor === 'saltwhistler') return {netVendor: 'glinet'};
  return null;
}

function watched(device: VesselDevice): boolean {
  return (
    device.type === 'network_device' &&
    device.enabled !== false &&
    device.netManagedBy !== 'hub' &&
    (device.netVendor === 'glinet' || device.netVendor === 'saltwhistler') &&
    hubLiteTarget(device) !== null
  );
}

/**
 * The background check, for the life of the app: 8 s after start and on every settings_updated,
 * each enrolled GL.iNet or Saltwhistler OS router (id, vendor and address) is asked once. Answers
 * the function that stops it.
 */
export function startRouterFirmwareWatch(): () => void {
  if (!isNativeBuild) return () => {};
  const checked = new Set<string>();
  let stopped = false;
  let running = false;
  let again = false;

  const pass = async () => {
    if (stopped) return;
    if (running) {
      again = true;
      return;
    }
    running = true;
    try {
      do {
        again = false;
        for (const device of routerVessel().devices().filter(watched)) {
          const key = `${device.id}:${device.netVendor}:${(device.netHost ?? '').trim()}`;
          if (checked.has(key)) continue;
          checked.add(key);
          const change = routerVendorSwitch(device, await detectRouterOs(device));
          if (stopped) return;
          // The vessel model announces the change (settings_updated), which starts another pass.
          if (change) routerVessel().updateDevice(device.id, change);
        }
      } while (again && !stopped);
    } finally {
      running = false;
    }
  };

  const timer = setTimeout(() => void pass(), FIRST_CHECK_MS);
  const stopListening = onWindowEvent('settings_updated', () => void pass());
  return () => {
    stopped = true;
    clearTimeout(timer);
    stopListening();
  };
}
