// The actions on a router the hub drives, from its card: the hub's view of it, a read now, a new
// address, sign-in, GPS on or off, the APN, a reboot and a cloud key. Each
// answers one sentence for the card's result line.

import {messageOf} from '../base/errors';
import {newRecordId} from '../base/ids';
import {asRecord, asText, isRecord} from '../base/json';
import {enrollDeviceToken} from '../routers/agent/device_token';
import type {HubRouterView} from '../routers/hub_door';
import {getDevices, removeDevice, updateDevice} from '../vessel/vehicle_manager';
import type {HubCallOptions} from './hub_client';
import {routerRequest, routerRequestList} from './hub_routers';
import {addRouterGpsSource, routerGpsSources} from './router_gps';
import {HUB_ROUTER_TEXTS} from './texts';

export type RouterActionOutcome = {ok: boolean; text: string};

const failedWith = (reason: unknown, fallback: string): RouterActionOutcome => ({
  ok: false,
  text: messageOf(reason, fallback) || fallback,
});

/** The hub's view of one router. */
export async function hubRouterView(id: string, opts: HubCallOptions = {}): Promise<HubRouterView | string> {
  try {
    const body = await routerRequestList(opts);
    const view = body.find((r) => isRecord(r) && r.id === id);
    return view ? (view as HubRouterView) : HUB_ROUTER_TEXTS.notListed;
  } catch (reason) {
    return messageOf(reason, HUB_ROUTER_TEXTS.notAnswering) || HUB_ROUTER_TEXTS.notAnswering;
  }
}

export async function readRouterNow(id: string, opts: HubCallOptions = {}): Promise<RouterActionOutcome> {
  try {
    const answer = asRecord(await routerRequest({action: 'refresh', id}, opts));
    const error = asText(asRecord(answer.state).error);
    return error ? {ok: false, text: HUB_ROUTER_TEXTS.readError(error)} : {ok: true, text: HUB_ROUTER_TEXTS.readNow};
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.readFailed);
  }
}

/** A new address for the router: the hub signs in there, and its records and GPS sources follow. */
export async function changeRouterAddress(
  id: string,
  host: string,
  port: number | null,
  opts: HubCallOptions = {},
): Promise<RouterActionOutcome> {
  const trimmed = host.trim();
  if (!trimmed) return {ok: false, text: HUB_ROUTER_TEXTS.enterAddress};
  try {
    await routerRequest({action: 'add', id, host: trimmed, ...(port === null ? {} : {port})}, opts);
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.addressFailed);
  }
  updateDevice(id, {netHost: trimmed, netPort: port});
  for (const source of routerGpsSources(id)) updateDevice(source.id, {gpsHost: trimmed, gpsPort: port});
  return {ok: true, text: HUB_ROUTER_TEXTS.addressSaved};
}

export async function changeRouterSignIn(
  id: string,
  username: string,
  password: string,
  opts: HubCallOptions = {},
): Promise<RouterActionOutcome> {
  if (!password) return {ok: false, text: HUB_ROUTER_TEXTS.enterPassword};
  try {
    await routerRequest({action: 'password', id, username: username.trim() || 'admin', password}, opts);
    return {ok: true, text: HUB_ROUTER_TEXTS.signInSaved};
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.signInRefused);
  }
}

export async function setRouterGps(id: string, on: boolean, opts: HubCallOptions = {}): Promise<RouterActionOutcome> {
  const router = getDevices().find((d) => d.id === id);
  const existing = routerGpsSources(id)[0];
  const gpsDevId = existing?.id ?? newRecordId('gps');
  try {
    await routerRequest(
      on ? {action: 'gps', id, gpsEnabled: true, gpsDevId} : {action: 'gps', id, gpsEnabled: false},
      opts,
    );
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.gpsFailed);
  }
  if (on) {
    if (existing) updateDevice(existing.id, {enabled: true});
    else
      addRouterGpsSource(gpsDevId, {
        id,
        name: String(router?.name ?? 'Router'),
        vendor: String(router?.netVendor ?? ''),
        host: String(router?.netHost ?? ''),
        port: typeof router?.netPort === 'number' ? router.netPort : null,
      });
  } else {
    for (const source of routerGpsSources(id)) removeDevice(source.id);
  }
  updateDevice(id, {netProvidesGps: on});
  return {ok: true, text: on ? HUB_ROUTER_TEXTS.gpsOn : HUB_ROUTER_TEXTS.gpsOff};
}

/** The APN form: what the router reports, or why it cannot be shown (and then it cannot be applied). */
export type ApnForm = {mode: 'auto' | 'manual'; apn: string; canApply: true} | {canApply: false; text: string};

export function apnFormOf(answer: unknown): ApnForm {
  const reading = asRecord(answer);
  const mode = asText(reading.mode) ?? '';
  if (mode === 'auto' || mode === 'manual') return {mode, apn: asText(reading.apn) ?? '', canApply: true};
  return {canApply: false, text: HUB_ROUTER_TEXTS.apnCannotShow(mode)};
}

export async function readRouterApn(
  id: string,
  opts: HubCallOptions = {},
): Promise<{form: ApnForm; outcome: RouterActionOutcome} | {form: null; outcome: RouterActionOutcome}> {
  try {
    const form = apnFormOf(await routerRequest({action: 'apn', id}, opts));
    return {form, outcome: form.canApply ? {ok: true, text: HUB_ROUTER_TEXTS.apnRead} : {ok: false, text: form.text}};
  } catch (reason) {
    return {form: null, outcome: failedWith(reason, HUB_ROUTER_TEXTS.apnReadFailed)};
  }
}

export async function setRouterApn(
  id: string,
  mode: 'auto' | 'manual',
  apn: string,
  opts: HubCallOptions = {},
): Promise<RouterActionOutcome> {
  const name = apn.trim();
  if (mode === 'manual' && !name) return {ok: false, text: HUB_ROUTER_TEXTS.enterApn};
  try {
    const answer = asRecord(
      await routerRequest({action: 'apn', id, mode, ...(mode === 'manual' ? {apn: name} : {})}, opts),
    );
    return {
      ok: true,
      text: mode === 'manual' ? HUB_ROUTER_TEXTS.apnManual(asText(answer.apn) ?? name) : HUB_ROUTER_TEXTS.apnAuto,
    };
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.apnFailedSet);
  }
}

export async function rebootRouter(id: string, opts: HubCallOptions = {}): Promise<RouterActionOutcome> {
  try {
    await routerRequest({action: 'reboot', id}, opts);
    return {ok: true, text: HUB_ROUTER_TEXTS.rebooted};
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.rebootFailed);
  }
}

export async function issueRouterKey(id: string, opts: HubCallOptions = {}): Promise<RouterActionOutcome> {
  const minted = await enrollDeviceToken(id, opts);
  if (!minted.ok) return {ok: false, text: minted.error || HUB_ROUTER_TEXTS.noKeyIssued};
  try {
    await routerRequest({action: 'add', id, agentToken: minted.token}, opts);
  } catch (reason) {
    return failedWith(reason, HUB_ROUTER_TEXTS.keyFailed);
  }
  updateDevice(id, {netAgentEnrolled: true});
  return {ok: true, text: HUB_ROUTER_TEXTS.keyIssued};
}
