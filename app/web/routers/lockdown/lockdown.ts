// A router's lockdown on the router itself: read and applied through the agent's door when it
// answers, else over SSH with the desktop app's firewall commands; and the policy this app last
// applied, kept per router so that a change made some other way shows as drift.

import {messageOf} from '../../base/errors';
import {isRecord} from '../../base/json';
import {failed, type Outcome, succeeded} from '../../base/outcome';
import {localStore} from '../../base/storage';
import {invokeNative} from '../../platform/bridge';
import {type AgentDevice, applyLockdownViaDoor, readLockdownViaDoor} from '../agent/door';
import type {RouterCloudOptions} from '../cloud_calls';
import {
  type EnforcedState,
  isDeviceAcl,
  type LockdownPlan,
  type LockdownPolicy,
  lockdownMatches,
  parseLockdownState,
} from './lockdown_plan';
import {SECURITY_TEXTS} from './texts';

export const lockdownIntentKey = (deviceId: string) => `lockdown_intent_${deviceId}`;

/** The policy this app last applied to the router; null when it never did (or it is unreadable). */
export function storedLockdownPolicy(deviceId: string): LockdownPolicy | null {
  const stored = localStore.json(lockdownIntentKey(deviceId));
  if (!isRecord(stored) || !isDeviceAcl(stored.deviceAcl)) return null;
  return {deviceAcl: stored.deviceAcl, egressFilter: stored.egressFilter === true};
}

function storeLockdownPolicy(deviceId: string, policy: LockdownPolicy): void {
  localStore.setJson(lockdownIntentKey(deviceId), {deviceAcl: policy.deviceAcl, egressFilter: policy.egressFilter});
}

type LockdownRouter = AgentDevice & {id: string};

function sshLogin(device: LockdownRouter, password: string | null | undefined): string | null {
  if (!device.netHost?.trim()) return SECURITY_TEXTS.noHost;
  if (!password) return SECURITY_TEXTS.noPassword;
  return null;
}

/** What the router's firewall enforces now. */
export async function readLockdown(
  device: LockdownRouter,
  password: string | null | undefined,
  options: RouterCloudOptions = {},
): Promise<Outcome<EnforcedState>> {
  try {
    const viaDoor = await readLockdownViaDoor(device, options);
    if (viaDoor !== null) return succeeded(parseLockdownState(viaDoor));
    const missing = sshLogin(device, password);
    if (missing) return failed(missing);
    const text = await invokeNative('read_lockdown', {
      host: (device.netHost ?? '').trim(),
      password: password ?? '',
      port: null,
    });
    return succeeded(parseLockdownState(text));
  } catch (reason) {
    return failed(messageOf(reason, SECURITY_TEXTS.readFailed));
  }
}

/** Applies a plan; what the router then enforces. */
export async function applyLockdown(
  device: LockdownRouter,
  password: string | null | undefined,
  plan: LockdownPlan,
  options: RouterCloudOptions = {},
): Promise<Outcome<EnforcedState>> {
  try {
    const viaDoor = await applyLockdownViaDoor(device, plan, options);
    if (viaDoor !== null) return succeeded(parseLockdownState(viaDoor));
    const missing = sshLogin(device, password);
    if (missing) return failed(missing);
    const text = await invokeNative('apply_lockdown', {
      host: (device.netHost ?? '').trim(),
      password: password ?? '',
      catchAll: plan.catchAll,
      allowMacs: [...plan.allowMacs],
      port: null,
    });
    return succeeded(parseLockdownState(text));
  } catch (reason) {
    return failed(messageOf(reason, SECURITY_TEXTS.applyFailed));
  }
}

export interface AppliedPolicy {
  state: EnforcedState;
  matches: boolean;
  text: string;
}

/**
 * Applies a policy's plan and keeps the policy once the router answered with its state: the
 * result line says whether the router enforces exactly the plan.
 */
export async function applyLockdownPolicy(
  device: LockdownRouter,
  password: string | null | undefined,
  policy: LockdownPolicy,
  plan: LockdownPlan,
  options: RouterCloudOptions = {},
): Promise<Outcome<AppliedPolicy>> {
  const applied = await applyLockdown(device, password, plan, options);
  if (!applied.ok) return applied;
  storeLockdownPolicy(device.id, policy);
  const matches = lockdownMatches(applied.value, plan);
  return succeeded({
    state: applied.value,
    matches,
    text: matches ? SECURITY_TEXTS.applied : SECURITY_TEXTS.appliedDifferent,
  });
}
