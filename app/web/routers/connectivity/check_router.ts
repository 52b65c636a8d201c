// "Check now" for a router on the Connectivity page: through the hub for a router it manages,
// through the agent's status for an enrolled router, else straight to the router with its driver
// and saved sign-in. Each answers a live reading and the facts for the diagnostics, or a failure.

import {messageOf} from '../../base/errors';
import {asRecord, asText} from '../../base/json';
import {isNativeBuild} from '../../platform/build_flags';
import {LanTargetError} from '../../platform/lan_target';
import {hubLiteDoor} from '../agent/door';
import type {ModemStatus} from '../drivers/driver';
import {routerDriver, routerNeedsPassword} from '../drivers/registry';
import {hubDoor} from '../hub_door';
import {looksLikeRefusedSignIn} from '../panel/with_router';
import {resolveRouterCredentials} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import type {RouterFacts} from './diagnostics';
import {modemView, routerSampleFromAgent, routerSampleFromHub, wanView} from './router_sample';
import type {LiveReading} from './router_summary';
import {CARD_TEXTS as T} from './texts';

export interface CheckResult {
  live: LiveReading | null;
  facts: RouterFacts;
  error: string | null;
}

const hubManaged = (device: VesselDevice) => device.netManagedBy === 'hub';

/** Whether this build can check the router at all. */
export const canCheck = (device: VesselDevice) =>
  hubManaged(device) || (isNativeBuild && routerDriver(device.netVendor) !== null);

function fromModem(status: ModemStatus) {
  const view = modemView({ts: 0, sim: status.sim, up: status.connected ? '1' : '0'});
  if (status.carrier) view.carrier = status.carrier;
  if (status.mode) view.mode = status.mode;
  for (const field of ['rsrp', 'rssi', 'sinr'] as const) if (status[field] !== undefined) view[field] = status[field];
  return view;
}

export async function checkRouter(device: VesselDevice, hasCloudSample: boolean, now: number): Promise<CheckResult> {
  if (hubManaged(device)) {
    try {
      const view = await hubDoor().refreshHubRouter(device.id);
      const sample = routerSampleFromHub(view);
      if (!sample) {
        const error = asText(asRecord(view.state).error);
        return {live: null, facts: {}, error: error ? T.hubCouldNotRead(error) : T.hubNotReadYet};
      }
      const live = {modem: sample.wan === 'starlink' ? null : modemView(sample), wan: wanView(sample), sample};
      return {live, facts: {cloudReporting: true, modem: live.modem, wan: live.wan}, error: null};
    } catch (reason) {
      return {live: null, facts: {}, error: messageOf(reason, T.hubUnreachable) || T.hubUnreachable};
    }
  }
  if (device.netAgentEnrolled === true) {
    const report = await hubLiteDoor(device, 'action=status');
    const sample = report ? routerSampleFromAgent(report, now) : null;
    if (sample) {
      const live = {modem: modemView(sample), wan: wanView(sample), sample};
      return {live, facts: {cloudReporting: true, modem: live.modem, wan: live.wan}, error: null};
    }
  }
  const driver = routerDriver(device.netVendor);
  if (!isNativeBuild || !driver) return {live: null, facts: {}, error: null};
  const credentials = await resolveRouterCredentials(device.id);
  if (routerNeedsPassword(driver, credentials)) return {live: null, facts: {authFailed: true}, error: null};
  let connection: Awaited<ReturnType<typeof driver.login>>;
  try {
    connection = await driver.login(device, {
      username: credentials?.username ?? '',
      password: credentials?.password ?? '',
    });
  } catch (reason) {
    const message = messageOf(reason, '');
    // A record that points outside the LAN is said, even with a cloud reading to show.
    if (reason instanceof LanTargetError) return {live: null, facts: {}, error: message};
    if (looksLikeRefusedSignIn(message)) return {live: null, facts: {authFailed: true}, error: null};
    return {
      live: null,
      facts: {unreachable: true, cloudReporting: hasCloudSample},
      error: hasCloudSample ? null : message || T.routerUnreachable,
    };
  }
  let modem: ReturnType<typeof fromModem> | null = null;
  try {
    if (driver.readModem) modem = fromModem(await driver.readModem(connection));
  } catch (reason) {
    const message = messageOf(reason, '');
    return {
      live: null,
      facts: {unreachable: true, cloudReporting: hasCloudSample},
      error: hasCloudSample ? null : message || T.routerUnreachable,
    };
  }
  const wan = driver.readWan ? await driver.readWan(connection).catch(() => null) : null;
  const usb = device.netGpsKind === 'usb';
  const gpsHealth =
    device.netProvidesGps === true && !usb && driver.readGpsHealth
      ? await driver.readGpsHealth(connection).catch(() => null)
      : null;
  const wanKind = wan ? {wan: wan.wan, up: wan.up} : null;
  return {
    live: {modem, wan: wanKind, sample: null},
    facts: {cloudReporting: hasCloudSample, modem, wan: wanKind, gpsHealth},
    error: null,
  };
}
