// Connecting a router to the cloud: a device token from the cloud, the agent's configuration built
// around it and put on the router over SSH (or, outside the desktop app, shown with the manual
// steps); and disconnecting it again by revoking the token.

import {messageOf} from '../../base/errors';
import {resolveWorkerBase} from '../../cloud/cloud_call';
import {invokeNative} from '../../platform/bridge';
import {isDesktopShell} from '../../platform/hosts';
import {hubLiteConfigText, hubLiteManualSteps} from '../agent/config_text';
import {forgetHubLiteMgmtKey} from '../agent/mgmt_key';
import {type RouterCloudOptions, vesselOf} from '../cloud_calls';
import {hubDoor} from '../hub_door';
import {resolveRouterCredentials} from '../records/credentials';
import {routerVessel, type VesselDevice} from '../vessel_access';
import {ENROL_TEXTS, FLASH_TEXTS} from './texts';

export type EnrolOutcome = {ok: true; message: string} | {ok: false; error: string};

/** Writes the agent's configuration on a Saltwhistler OS router over SSH. */
export async function enrollHubLiteOverSsh(host: string, password: string, configText: string): Promise<EnrolOutcome> {
  if (!isDesktopShell()) return {ok: false, error: ENROL_TEXTS.needsDesktop};
  if (!host.trim()) return {ok: false, error: FLASH_TEXTS.noAddress};
  if (!password) return {ok: false, error: ENROL_TEXTS.noPassword};
  try {
    const message = await invokeNative('enroll_sw_os_hub_lite', {host, port: null, password, config: configText});
    return {ok: true, message: message.trim() || ENROL_TEXTS.connected};
  } catch (reason) {
    return {ok: false, error: messageOf(reason, ENROL_TEXTS.notPut)};
  }
}

/** The agent's configuration for a router with a fresh token, relaying for the vessel. */
export function routerConfigText(
  device: VesselDevice,
  token: string,
  options: RouterCloudOptions = {},
): ReturnType<typeof hubLiteConfigText> {
  return hubLiteConfigText({
    vid: vesselOf(options) ?? '',
    deviceId: device.id,
    token,
    workerBase: resolveWorkerBase(options.workerBase),
    gpsIntervalSec: device.netGpsPollSec ?? null,
    modemIntervalSec: device.netPollSec ?? null,
    relay: true,
  });
}

/** What the manual set-up shows: the configuration (with the token) and the SSH line. */
export interface ManualSetup {
  token: string;
  configText: string;
  /** Null when the router's address may not go into a command line. */
  steps: string[] | null;
}

export type ConnectStep = {kind: 'putting'} | {kind: 'done'; ok: boolean; text: string; manual: ManualSetup | null};

/**
 * Connects the router to the cloud, reporting each step. The token goes to `step` for the manual
 * set-up and is never kept here; the device is marked enrolled as soon as the cloud minted it.
 */
export async function connectRouterToCloud(
  device: VesselDevice,
  step: (next: ConnectStep) => void,
  options: RouterCloudOptions = {},
): Promise<void> {
  const minted = await hubDoor().enrollDeviceToken(device.id, options);
  if (!minted.ok) {
    step({kind: 'done', ok: false, text: minted.error || FLASH_TEXTS.couldNotConnect, manual: null});
    return;
  }
  routerVessel().updateDevice(device.id, {netAgentEnrolled: true});
  const built = routerConfigText(device, minted.token, options);
  if (!built.ok) {
    step({kind: 'done', ok: false, text: built.error, manual: null});
    return;
  }
  const manual: ManualSetup = {token: minted.token, configText: built.value, steps: hubLiteManualSteps(device.netHost)};
  if (!isDesktopShell()) {
    step({kind: 'done', ok: true, text: ENROL_TEXTS.keyIssuedManual, manual});
    return;
  }
  step({kind: 'putting'});
  const credentials = await resolveRouterCredentials(device.id, options);
  const put = await enrollHubLiteOverSsh(device.netHost ?? '', credentials?.password ?? '', built.value);
  // Once the key is on the router the manual set-up (and with it the token) goes away.
  if (put.ok) step({kind: 'done', ok: true, text: put.message, manual: null});
  else step({kind: 'done', ok: false, text: put.error, manual});
}

/** Revokes the router's token: it can no longer report on its own. */
export async function disconnectRouterFromCloud(
  device: VesselDevice,
  options: RouterCloudOptions = {},
): Promise<{ok: boolean; text: string}> {
  const revoked = await hubDoor().revokeDeviceToken(device.id, options);
  if (!revoked.ok) return {ok: false, text: revoked.error || ENROL_TEXTS.revokeFailed};
  const vid = vesselOf(options);
  if (vid !== null) forgetHubLiteMgmtKey(vid, device.id);
  routerVessel().updateDevice(device.id, {netAgentEnrolled: false});
  return {ok: true, text: ENROL_TEXTS.revoked};
}
