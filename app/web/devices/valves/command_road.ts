// How an open or a close of a valve travels: through the hub aboard, which owns the valve; through
// the cloud's relay with a hold when the hub is offline; or, for a close only, straight to the
// gateway from the desktop app. Opening never goes to the gateway. Each road writes its lines to
// the valve's event log; a held command is followed by the caller (the valve view's hold).

import {messageOf} from '../../base/errors';
import {asList, asRecord, type JsonRecord, parseJson} from '../../base/json';
import {type HubCallOptions, HubHttpError, hubErrorText, probeHub} from '../../hub/hub_client';
import {type HeldValveCommand, hubValveCommand, type ValveCommandBody} from '../../hub/valve_commands';
import {isNativeBuild} from '../../platform/build_flags';
import {BROWSER_CANNOT_SEND_COMMAND} from '../../platform/lan_fetch';
import {vesselValue} from '../../vessel/config_keys';
import {getDevices} from '../../vessel/vehicle_manager';
import {sendStop} from '../linktap/gateway';
import {
  CLOSE_FAILED,
  closeSentThroughHub,
  DIRECT_STOP_RECEIVED,
  EXECUTOR_REASONS,
  floodCloseFailed,
  HUB_COULD_NOT_RUN,
  HUB_FACTS,
  NO_HUB_TOOK_OPEN,
  NO_ROUTE_TO_VALVE,
  openNotSent,
} from './texts';

export type ValveLogType = 'info' | 'success' | 'warning' | 'danger';
export type ValveLog = (type: ValveLogType, message: string) => void;
export type ValveAction = 'open' | 'close';

export interface RoadContext {
  hubRegistered: boolean;
  hubReachable: boolean;
  hubHasLinkTap: boolean;
}

export type RoadOutcome =
  | {kind: 'ran'}
  | {kind: 'held'; held: HeldValveCommand}
  | {kind: 'down'; reason: string}
  /** No hub took it; for an open, why (the open says so once, as its failure). */
  | {kind: 'not-run'; why?: string};

export const valveExecutor = (c: RoadContext): 'hub' | 'direct' =>
  c.hubRegistered && c.hubReachable && c.hubHasLinkTap ? 'hub' : 'direct';

/** Why the hub does (not) take the command; with `direct`, that it goes to the gateway instead. */
export function executorReason(c: RoadContext, direct = true): string {
  const words = direct ? EXECUTOR_REASONS : HUB_FACTS;
  if (!c.hubRegistered) return words.notRegistered;
  if (!c.hubReachable) return words.notReachable;
  if (!c.hubHasLinkTap) return words.noLinkTap;
  return words.hub;
}

export const hubHasLinkTap = (status: unknown): boolean => asList(asRecord(status).capabilities).includes('linktap');

/** The vessel has a hub: an enabled device with `hubRole` or an id beginning "hub_". */
export const vesselHasHub = (): boolean =>
  getDevices().some((d) => d.enabled !== false && (d.hubRole === true || d.id.startsWith('hub_')));

const NO_HUB_CONNECTED = 'No hub is connected for this vehicle right now.';

/** The relay's answer that the hub is offline (or on its way), so that a hold makes sense. */
export function isHubOfflineAtRelay(failure: unknown): boolean {
  if (!(failure instanceof HubHttpError) || failure.door !== 'relay' || failure.status !== 503) return false;
  const detail = failure.detail.trim();
  if (detail === NO_HUB_CONNECTED) return true;
  const parsed = asRecord(parseJson(detail));
  return (
    parsed.reason === 'connecting' || (typeof parsed.error === 'string' && parsed.error.trim() === NO_HUB_CONNECTED)
  );
}

export async function runViaHub(
  action: ValveAction,
  devId: string,
  log: ValveLog,
  params: JsonRecord = {},
  allowHold = false,
  cloud: HubCallOptions = {},
): Promise<RoadOutcome> {
  // An open never goes on to the gateway: its lines say why it was not sent, not where it went.
  const direct = action === 'close' && directPossible();
  if (!vesselHasHub()) return {kind: 'not-run', why: HUB_FACTS.notRegistered};
  const probe = await probeHub(cloud);
  const context: RoadContext = {
    hubRegistered: true,
    hubReachable: probe.reachable,
    hubHasLinkTap: probe.reachable && hubHasLinkTap(probe.status),
  };
  if (valveExecutor(context) !== 'hub') {
    if (allowHold && !probe.reachable && isHubOfflineAtRelay(probe.failure)) {
      return {kind: 'down', reason: executorReason(context, direct)};
    }
    if (action === 'open') return {kind: 'not-run', why: executorReason(context, false)};
    log('info', executorReason(context, direct));
    return {kind: 'not-run'};
  }
  try {
    const held = await hubValveCommand({...params, devId, action}, cloud, {hold: allowHold});
    if (held) return {kind: 'held', held};
    log('success', closeSentThroughHub(action));
    return {kind: 'ran'};
  } catch (reason) {
    // The hub refused the open: its sentence is the open's failure (a flood, a busy gateway…).
    if (action === 'open' && reason instanceof HubHttpError) throw reason;
    log('warning', HUB_COULD_NOT_RUN(messageOf(reason, String(reason))));
    return {kind: 'not-run'};
  }
}

export async function runViaRelayHold(body: ValveCommandBody, cloud: HubCallOptions = {}): Promise<RoadOutcome> {
  try {
    const held = await hubValveCommand(body, {...cloud, viaRelay: true}, {hold: true});
    return held ? {kind: 'held', held} : {kind: 'ran'};
  } catch {
    return {kind: 'not-run'};
  }
}

/** The error of a delivered hold: null for a 2xx result, else the hub's sentence. */
export function resultError(view: HeldValveCommand): string | null {
  const status = view.status ?? 0;
  return status >= 200 && status <= 299 ? null : hubErrorText(status, view.body ?? '');
}

/** Whether this app could close the valve at the gateway itself. */
export const directPossible = (): boolean => isNativeBuild && vesselValue('lt_gateway_ip').trim() !== '';

export async function closeDirect(devId: string, log: ValveLog): Promise<void> {
  if (!isNativeBuild) throw new Error(BROWSER_CANNOT_SEND_COMMAND);
  const host = vesselValue('lt_gateway_ip').trim();
  if (!host) throw new Error(NO_ROUTE_TO_VALVE);
  await sendStop(host, vesselValue('lt_gateway_id').trim(), devId);
  log('success', DIRECT_STOP_RECEIVED);
}

/** Follows a hold until it settles: the delivered view, or null when it ended without delivery. */
export type FollowHold = (held: HeldValveCommand) => Promise<HeldValveCommand | null>;

export interface RoadDeps {
  log: ValveLog;
  follow: FollowHold;
  cloud?: HubCallOptions;
}

/** Opens the valve through the hub; rejects with the sentence when no hub took the command. */
export async function openValve(devId: string, params: JsonRecord, byUser: boolean, deps: RoadDeps) {
  const {log, follow, cloud = {}} = deps;
  let outcome = await runViaHub('open', devId, log, params, byUser, cloud);
  if (outcome.kind === 'down') {
    outcome = await runViaRelayHold({...params, devId, action: 'open'}, cloud);
    if (outcome.kind === 'ran') log('success', closeSentThroughHub('open'));
    else if (outcome.kind === 'not-run') outcome = {kind: 'not-run', why: HUB_FACTS.notReachable};
  }
  if (outcome.kind === 'held') {
    const delivered = await follow(outcome.held);
    if (delivered) {
      const status = delivered.status ?? 0;
      if (status >= 200 && status <= 299) {
        log('success', closeSentThroughHub('open'));
        return;
      }
      throw new HubHttpError(status, delivered.body ?? '', 'relay');
    }
    throw new Error(NO_HUB_TOOK_OPEN);
  }
  if (outcome.kind === 'ran') return;
  const why = outcome.kind === 'not-run' ? outcome.why : undefined;
  throw new Error(why ? openNotSent(why) : NO_HUB_TOOK_OPEN);
}

/**
 * Closes the valve: through the hub, else (or as well, while a hold waits for an offline hub) at
 * the gateway. Rejects only when no road closed it; the failure is logged as the stop's.
 */
export async function closeValve(devId: string, reason: 'manual' | 'limit' | 'flood', deps: RoadDeps) {
  const {log} = deps;
  try {
    await closeByRoads(devId, reason === 'manual', deps);
  } catch (failure) {
    const message = messageOf(failure, String(failure));
    // A close for a flood that did not take leaves water running into it: the log says so.
    log('danger', reason === 'flood' ? floodCloseFailed(message) : CLOSE_FAILED(message));
    throw failure;
  }
}

async function closeByRoads(devId: string, manual: boolean, {log, follow, cloud = {}}: RoadDeps) {
  const outcome = await runViaHub('close', devId, log, {}, manual, cloud);
  const direct = directPossible();
  if (outcome.kind === 'down') {
    const hold = runViaRelayHold({devId, action: 'close'}, cloud);
    if (direct) {
      log('info', outcome.reason);
      const closed = closeDirect(devId, log);
      // Judged below, once the hold has answered.
      closed.catch(() => {});
      const held = await hold;
      if (held.kind === 'held') void follow(held.held);
      else if (held.kind === 'ran') log('success', closeSentThroughHub('close'));
      // The relay ran it: the valve is closed whatever the gateway said.
      if (held.kind === 'ran') return void closed.catch(() => {});
      await closed;
      return;
    }
    const held = await hold;
    if (held.kind === 'held') {
      await followClose(held.held, follow, log);
      return;
    }
    if (held.kind === 'ran') {
      log('success', closeSentThroughHub('close'));
      return;
    }
    log('info', outcome.reason);
    await closeDirect(devId, log);
    return;
  }
  if (outcome.kind === 'held') {
    if (direct) {
      void follow(outcome.held);
      await closeDirect(devId, log);
      return;
    }
    await followClose(outcome.held, follow, log);
    return;
  }
  if (outcome.kind === 'ran') return;
  await closeDirect(devId, log);
}

async function followClose(held: HeldValveCommand, follow: FollowHold, log: ValveLog) {
  const delivered = await follow(held);
  if (!delivered) throw new Error(NO_ROUTE_TO_VALVE);
  const error = resultError(delivered);
  if (error !== null) throw new Error(error);
  log('success', closeSentThroughHub('close'));
}
