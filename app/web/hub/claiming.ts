// Signing a hub to the vessel and looking after its cloud credential: the hub learns its vessel and
// token only over the LAN during its set-up window, the cloud mints the token for the signed-in
// owner or co-owner, and the device list keeps exactly one hub ("one vessel, one hub"). Also the
// unpairing of a hub from a vessel that no longer exists, with a member key this device still holds.

import {messageOf} from '../base/errors';
import {asRecord, asText} from '../base/json';
import type {HubServiceStatus} from '../platform/native_commands';
import {enrollDeviceToken, revokeDeviceToken} from '../routers/agent/device_token';
import type {RouterCloudOptions} from '../routers/cloud_calls';
import {addDevice, getDevices, removeDevice, updateDevice, type VesselDevice} from '../vessel/vehicle_manager';
import {readActiveVehicleId} from '../vessel/vessel_keys';
import {clearHubWithKey, hasLanReach, hubClear, hubHost, hubSetToken} from './hub_client';
import {hubBootstrap, hubIdentity, resetHubLocate} from './hub_discovery';
import {forgetHubKey, storedHubKeys} from './member_key';

export {enrollDeviceToken, revokeDeviceToken};

export const DEFAULT_HEARTBEAT_SECS = 60;

export const CLAIM_TEXTS = {
  noVessel: 'No active vessel.',
  registrationFailed: 'Registration failed.',
  noNewCredential: 'Could not mint a new credential.',
  credentialRefused: (message: string) => `A new credential was issued but the hub did not accept it: ${message}`,
  revokeFailed: 'Could not revoke the hub’s cloud access.',
} as const;

export type ClaimOutcome<T = object> = ({ok: true} & T) | {ok: false; error: string};

export const defaultHubName = () => 'Hub — this computer';

// What else keeps something about the vessel's hub (the sensors' reporting target): told when the
// hub is signed or removed, so it asks again.
const hubChangeListeners = new Set<() => void>();

export function onHubReplaced(listener: () => void): () => void {
  hubChangeListeners.add(listener);
  return () => hubChangeListeners.delete(listener);
}

function hubReplaced(): void {
  for (const listener of hubChangeListeners) listener();
  resetHubLocate();
}

/** Signs the unclaimed hub at `host` (this computer when none) to the active vessel. */
export async function bootstrapHub(
  name: string,
  options: RouterCloudOptions = {},
  host?: string,
): Promise<ClaimOutcome<{hubId: string}>> {
  const hubName = name.trim() || defaultHubName();
  const vid = options.vid ?? readActiveVehicleId();
  if (!vid) return {ok: false, error: CLAIM_TEXTS.noVessel};
  let hubId: string;
  try {
    hubId = (await hubIdentity(host)).hubId;
  } catch (reason) {
    return {ok: false, error: messageOf(reason, CLAIM_TEXTS.registrationFailed)};
  }
  const minted = await enrollDeviceToken(hubId, {...options, vid});
  if (!minted.ok) return {ok: false, error: minted.error || CLAIM_TEXTS.registrationFailed};
  try {
    await hubBootstrap({vid, name: hubName, token: minted.token, heartbeatSecs: DEFAULT_HEARTBEAT_SECS}, host);
  } catch (reason) {
    return {ok: false, error: messageOf(reason, CLAIM_TEXTS.registrationFailed)};
  }
  ensureHubDeviceRecord(hubName, hubId);
  hubReplaced();
  return {ok: true, hubId};
}

/** A new cloud credential for the signed hub, handed to it. */
export async function rotateHubToken(hubId: string, options: RouterCloudOptions = {}): Promise<ClaimOutcome> {
  const minted = await enrollDeviceToken(hubId, options);
  if (!minted.ok) return {ok: false, error: minted.error || CLAIM_TEXTS.noNewCredential};
  try {
    await hubSetToken(minted.token, options);
  } catch (reason) {
    return {ok: false, error: CLAIM_TEXTS.credentialRefused(messageOf(reason, 'unknown error'))};
  }
  return {ok: true};
}

/** Revokes the hub's cloud access, has it forget its vessel, and drops its device record. */
export async function teardownHub(hubId: string, options: RouterCloudOptions = {}): Promise<ClaimOutcome> {
  const revoked = await revokeDeviceToken(hubId, options);
  if (!revoked.ok) return {ok: false, error: revoked.error || CLAIM_TEXTS.revokeFailed};
  try {
    await hubClear(options);
  } catch {
    // The hub's token is revoked already: it cannot report for the vessel either way.
  }
  removeDevice(hubId);
  hubReplaced();
  return {ok: true};
}

export const isHubRecord = (device: VesselDevice) => device.hubRole === true || device.id.startsWith('hub_');

export function ensureHubDeviceRecord(name: string, hubId: string): void {
  const fields = {name, enabled: true, hubRole: true, netAgentEnrolled: true};
  if (!updateDevice(hubId, fields)) addDevice({id: hubId, type: 'network_device', role: 'Hub', ...fields});
}

/** The ids of hub records other than this hub's. */
export function ghostHubIds(devices: readonly VesselDevice[], hubId: string | null | undefined): string[] {
  if (!hubId) return [];
  return devices.filter((d) => d.hubRole === true && d.id && d.id !== hubId).map((d) => d.id);
}

/** Makes the device list hold exactly this hub, named as the hub says when it names itself. */
export function reconcileHubDeviceRecord(hubId: string | null | undefined, name: string | null | undefined): void {
  if (!hubId) return;
  for (const ghost of ghostHubIds(getDevices(), hubId)) removeDevice(ghost);
  const trimmed = (name ?? '').trim();
  const existing = getDevices().find((d) => d.id === hubId);
  if (existing) {
    if (trimmed && existing.name !== trimmed) updateDevice(hubId, {name: trimmed});
  } else {
    ensureHubDeviceRecord(trimmed || 'Hub', hubId);
  }
}

export type StepState = 'done' | 'todo' | 'locked' | 'unsupported';
export interface HubSetupSteps {
  install: StepState;
  runService: StepState;
  register: StepState;
}

export function hubSetupSteps(status: HubServiceStatus, signed: boolean, present: boolean): HubSetupSteps {
  const register: StepState = signed ? 'done' : present ? 'todo' : 'locked';
  if (!status.supported) return {install: 'unsupported', runService: 'unsupported', register};
  return {
    install: status.installed ? 'done' : 'todo',
    runService: !status.installed ? 'locked' : status.running ? 'done' : 'todo',
    register,
  };
}

export function hubSignedState(
  pingRegistered: boolean,
  status: unknown,
): {signed: boolean; detail: 'available' | 'unavailable'} {
  const read = status !== null && status !== undefined;
  return {signed: pingRegistered || asRecord(status).registered === true, detail: read ? 'available' : 'unavailable'};
}

export function lockedStepText(step: keyof HubSetupSteps): string {
  if (step === 'runService') return 'Install the background service first.';
  if (step === 'register')
    return 'Start the hub first — a hub is signed to its vessel from the machine it runs on, through the hub itself.';
  return '';
}

/** The member keys this device holds for vessels the account no longer has. */
export function staleHubVessels(accountVesselIds: readonly string[]): {vid: string; key: string}[] {
  if (accountVesselIds.length === 0) return [];
  return storedHubKeys().filter((stored) => !accountVesselIds.includes(stored.vid));
}

export type ForgetOutcome =
  | {ok: true; vid: string}
  | {ok: false; reason: 'no-lan' | 'no-key'}
  | {ok: false; reason: 'refused' | 'unreachable'; detail: string};

/** Tells the hub to forget a deleted vessel, with the keys this device still holds for one. */
export async function hubForgetStaleVessel(accountVesselIds: readonly string[]): Promise<ForgetOutcome> {
  if (!hasLanReach()) return {ok: false, reason: 'no-lan'};
  const stale = staleHubVessels(accountVesselIds);
  if (stale.length === 0) return {ok: false, reason: 'no-key'};
  let refused: string | null = null;
  let unreachable = '';
  for (const {vid, key} of stale) {
    const answer = await clearHubWithKey(key);
    if (!answer.answered) {
      unreachable = answer.message;
      continue;
    }
    if (answer.status >= 200 && answer.status <= 299) {
      forgetHubKey(vid);
      return {ok: true, vid};
    }
    refused = asText(asRecord(answer.body).error) ?? refused ?? '';
  }
  return refused !== null
    ? {ok: false, reason: 'refused', detail: refused}
    : {ok: false, reason: 'unreachable', detail: unreachable};
}

export function forgetOutcomeText(outcome: ForgetOutcome): string {
  if (outcome.ok) return `The hub has forgotten ${outcome.vid} and can be signed to a vessel again.`;
  switch (outcome.reason) {
    case 'no-lan':
      return 'This build cannot reach the hub on the vessel’s network, and the cloud route is gone with the vessel. Use the desktop app on the hub’s own network.';
    case 'no-key':
      return 'This device no longer holds hub access for a deleted vessel, so there is nothing left here to unpair with.';
    case 'refused':
      return (
        outcome.detail ||
        'The hub refused the access this device holds — unpairing needs the deleted vessel’s owner or a co-owner.'
      );
    case 'unreachable':
      return `No hub answered at ${hubHost()}. Check the address on the Configuration tab and that the hub is running.`;
  }
}
