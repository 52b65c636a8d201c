// What the Hub Service page checks on this computer: the background service, whether a hub answers
// here and is signed, and its status read with this member's key. A hub signed to this vessel keeps
// the vessel's hub record up to date.

import {messageOf} from '../base/errors';
import {asText} from '../base/json';
import {invokeNative} from '../platform/bridge';
import {isDesktopShell} from '../platform/hosts';
import type {HubServiceStatus} from '../platform/native_commands';
import {readActiveVehicleId} from '../vessel/vessel_keys';
import {reconcileHubDeviceRecord} from './claiming';
import {type HubCallOptions, type HubStatus, probeHub} from './hub_client';
import {hubPing} from './hub_discovery';
import {SERVICE_TEXTS as T} from './texts';

const NOT_DESKTOP: HubServiceStatus = {
  supported: false,
  installed: false,
  running: false,
  auto_start: false,
  auto_start_note: '',
  auto_start_off_blocked: '',
  start_blocked: '',
  detail: T.needsDesktop,
};

export async function readServiceStatus(): Promise<HubServiceStatus> {
  if (!isDesktopShell()) return NOT_DESKTOP;
  try {
    return await invokeNative('hub_service_status', {});
  } catch (reason) {
    return {...NOT_DESKTOP, detail: messageOf(reason, T.needsDesktop)};
  }
}

export interface HubServiceChecks {
  service: HubServiceStatus;
  present: boolean;
  registered: boolean;
  status: HubStatus | null;
  error: string;
}

export async function checkHubService(options: HubCallOptions): Promise<HubServiceChecks> {
  const service = await readServiceStatus();
  const ping = await hubPing();
  let status: HubStatus | null = null;
  let error = '';
  if (ping.present) {
    const probe = await probeHub(options);
    if (probe.reachable) status = probe.status;
    else error = probe.error;
  } else {
    error = T.noHubHere;
  }
  const hubId = status ? asText(status.hubId) : null;
  // Only a hub signed to this vessel may replace this vessel's hub record.
  const vid = options.vid ?? readActiveVehicleId();
  const hubVid = status ? asText(status.vid) : null;
  if (hubId && (!hubVid || hubVid === vid)) reconcileHubDeviceRecord(hubId, asText(status?.name));
  return {service, present: ping.present, registered: ping.registered, status, error};
}
