// The add-router wizard's flow without its screens: finding a GL.iNet on the LAN, which vendors
// can be added from here, the connect step's checks, the review, and adding a GL.iNet router (its
// first-time setup or the vessel's Wi-Fi, its sign-in and its device record).

import {messageOf} from '../../base/errors';
import {isRecord} from '../../base/json';
import {failed, type Outcome, succeeded} from '../../base/outcome';
import {invokeNative} from '../../platform/bridge';
import {isNativeBuild} from '../../platform/build_flags';
import type {RouterCloudOptions} from '../cloud_calls';
import {type GpsHealthView, gpsHeadline} from '../connectivity/router_summary';
import type {ModemStatus, ProbeInfo} from '../drivers/driver';
import {GlinetRpcError, glinetBaseUrl, rpcExchange} from '../drivers/glinet_rpc';
import {glinetCheckInitialized, glinetFirstTimeSetup} from '../drivers/glinet_setup';
import {ROUTER_DRIVERS, routerDriver} from '../drivers/registry';
import type {HubRouterSupport} from '../hub_door';
import {wifiPasswordProblem} from '../lockdown/passwords';
import {saveRouterCredentials} from '../records/credentials';
import {routerDeviceId} from '../records/router_id';
import {routerVessel, type VesselDevice, vesselSecrets} from '../vessel_access';
import {HUB_BLURBS, WIZARD_TEXTS} from './texts';

export const HUB_MANAGED_VENDORS: readonly string[] = ['cradlepoint', 'peplink', 'starlink'];
export const isHubManagedVendor = (vendor: string) => HUB_MANAGED_VENDORS.includes(vendor);

export const DEFAULT_ROUTER_ADDRESSES: Readonly<Record<string, string>> = {
  glinet: '192.168.8.1',
  starlink: '192.168.100.1',
};

export const WIZARD_DEFAULT_USERS: Readonly<Record<string, string>> = {
  glinet: 'root',
  peplink: 'admin',
  cradlepoint: 'admin',
  teltonika: 'admin',
  saltwhistler: 'root',
};

/** The user-name field is shown only for vendors other than GL.iNet that sign in. */
export function showsUserField(vendor: string): boolean {
  return vendor !== 'glinet' && (routerDriver(vendor)?.meta.needsCreds ?? false);
}

const PROBE_TIMEOUT_MS = 3000;

/** The addresses to look at: the default gateways, then .1 and .254 of each local /24, each once. */
export async function routerCandidates(): Promise<string[]> {
  const gateways = await invokeNative('default_gateways', {}).catch(() => [] as string[]);
  const locals = await invokeNative('local_ipv4s', {}).catch(() => [] as string[]);
  const found: string[] = [];
  const add = (ip: string) => {
    if (!found.includes(ip)) found.push(ip);
  };
  for (const gateway of gateways) add(gateway.trim());
  for (const local of locals) {
    const parts = local.trim().split('.');
    if (parts.length !== 4) continue;
    const prefix = parts.slice(0, 3).join('.');
    add(`${prefix}.1`);
    add(`${prefix}.254`);
  }
  return found.filter((ip) => ip !== '');
}

async function answersChallenge(ip: string): Promise<boolean> {
  try {
    const answer = await rpcExchange(
      glinetBaseUrl(ip),
      {jsonrpc: '2.0', method: 'challenge', params: {username: 'root'}, id: 0},
      PROBE_TIMEOUT_MS,
    );
    const result = answer.result;
    return (
      isRecord(result) &&
      [1, 5, 6].includes(Number(result.alg)) &&
      typeof result.salt === 'string' &&
      result.nonce !== undefined
    );
  } catch {
    return false;
  }
}

export interface FoundRouter {
  host: string;
  vendor: 'glinet';
  label: string;
}

/** A GL.iNet router on one of this computer's networks: the first candidate that answers the challenge. */
export async function findLanRouter(): Promise<FoundRouter | null> {
  if (!isNativeBuild) return null;
  const candidates = await routerCandidates();
  const answers = await Promise.all(candidates.map(answersChallenge));
  const host = candidates.find((_, i) => answers[i]);
  return host === undefined ? null : {host, vendor: 'glinet', label: ROUTER_DRIVERS.glinet?.meta.label ?? 'Router'};
}

export interface VendorChoice {
  vendor: string;
  label: string;
  blurb: string;
  available: boolean;
  /** Why it cannot be chosen. */
  note: string | null;
}

/** Every registered driver as the vendor step offers it. */
export function vendorChoices(lanReach: boolean, hub: HubRouterSupport | 'checking'): VendorChoice[] {
  return Object.entries(ROUTER_DRIVERS).map(([vendor, driver]) => {
    const base = {vendor, label: driver.meta.label, blurb: HUB_BLURBS[vendor] ?? driver.meta.blurb};
    if (vendor === 'saltwhistler') return {...base, available: false, note: WIZARD_TEXTS.saltwhistler};
    if (isHubManagedVendor(vendor)) {
      if (hub === 'checking') return {...base, available: false, note: WIZARD_TEXTS.checkingHub};
      if (hub === 'lite' && vendor === 'starlink')
        return {...base, available: false, note: WIZARD_TEXTS.liteNoStarlink};
      if (hub === 'none') return {...base, available: false, note: WIZARD_TEXTS.needsHub};
      return {...base, available: true, note: null};
    }
    return lanReach
      ? {...base, available: true, note: null}
      : {...base, available: false, note: WIZARD_TEXTS.glinetNeedsLan};
  });
}

export type FirstTime = 'unknown' | 'initialized' | 'not-initialized';

/** Whether a GL.iNet at this address still needs its first-time setup. */
/** JSON-RPC's "method not found": a firmware without the first-time check. */
const NO_SUCH_METHOD = -32601;

/**
 * Whether the GL.iNet at the address has been set up. A router whose firmware has no such check
 * answers "unknown", with nothing to report: its sign-in is asked for as usual.
 */
export async function checkRouterFirstTime(host: string, port: number | null): Promise<Outcome<FirstTime>> {
  try {
    const state = await glinetCheckInitialized(glinetBaseUrl(host, port ?? 80));
    return succeeded(state.initialized ? 'initialized' : 'not-initialized');
  } catch (reason) {
    if (reason instanceof GlinetRpcError && reason.code === NO_SUCH_METHOD) return succeeded('unknown');
    return failed(messageOf(reason, WIZARD_TEXTS.couldNotReach));
  }
}

export interface ConnectForm {
  vendor: string;
  host: string;
  port: number | null;
  username: string;
  password: string;
  name: string;
  firstTime: FirstTime;
}

/** Why the connect step cannot go on yet; null when it can. */
export function connectProblem(form: ConnectForm): string | null {
  if (!form.host.trim()) return WIZARD_TEXTS.enterAddress;
  const driver = routerDriver(form.vendor);
  if (driver?.meta.needsCreds && form.firstTime !== 'not-initialized' && !form.password) {
    return WIZARD_TEXTS.enterPassword;
  }
  return null;
}

export interface LanTest {
  probe: ProbeInfo;
  lines: string[];
  /** The router's receiver as the test found it; null when it could not be read. */
  gps: GpsHealthView | null;
}

/** Whether the test found the receiver on and seeing no satellites: no GPS to take position from. */
export const testFoundNoGps = (gps: GpsHealthView | null): boolean =>
  gps !== null && gps.state !== 'fix' && gps.state !== 'acquiring' && gps.state !== 'off';

/** The test of a router this app reads itself: sign-in, probe and, best effort, modem and GPS. */
export async function testLanRouter(form: ConnectForm): Promise<Outcome<LanTest>> {
  if (form.vendor === 'glinet' && form.firstTime === 'not-initialized') return failed(WIZARD_TEXTS.nothingToSignIn);
  const driver = routerDriver(form.vendor);
  if (!driver) return failed(WIZARD_TEXTS.testFailed);
  try {
    const device = {id: '', netVendor: form.vendor, netHost: form.host.trim(), netPort: form.port};
    const connection = await driver.login(device, {
      username: form.username || WIZARD_DEFAULT_USERS[form.vendor] || 'root',
      password: form.password,
    });
    const probe = await driver.probe(connection);
    const lines = [
      `✓ Connected: ${probe.model ?? driver.meta.label}${probe.firmware ? ` · firmware ${probe.firmware}` : ''}`,
    ];
    const modem: ModemStatus | null = driver.readModem ? await driver.readModem(connection).catch(() => null) : null;
    if (modem)
      lines.push(
        `SIM ${modem.sim}${modem.carrier ? ` · ${modem.carrier}` : ''}${modem.mode ? ` · ${modem.mode}` : ''}`,
      );
    const gps = driver.readGpsHealth ? await driver.readGpsHealth(connection).catch(() => null) : null;
    if (gps) {
      // The router's own words for its receiver, as its card puts them, never the driver's state.
      const headline = gpsHeadline(gps);
      lines.push(`${headline.icon} ${headline.title} — ${headline.detail}`);
    }
    return succeeded({probe, lines, gps});
  } catch (reason) {
    return failed(messageOf(reason, WIZARD_TEXTS.testFailed));
  }
}

export interface GlinetAdd {
  host: string;
  port: number | null;
  name: string;
  /** The password typed for a router that has been set up. */
  password: string;
  firstTime: FirstTime;
  /** The position choice (on by default for a GL.iNet). */
  providesGps: boolean;
  /** Put the router on the vessel's saved Wi-Fi. */
  useWifi: boolean;
  probe: ProbeInfo | null;
}

export interface Added {
  deviceId: string;
  firstTimeSetUp: boolean;
  /** The Wi-Fi failure line, when the router was added without it. */
  message: string | null;
}

/**
 * Adds a GL.iNet: its first-time setup with the vessel's Device Password (or the vessel's Wi-Fi on
 * one that was set up), its sign-in kept, its device record written. A saved Wi-Fi key the router
 * would refuse stops the add before anything is sent to it.
 */
export async function addGlinetRouter(
  add: GlinetAdd,
  progress: (text: string) => void,
  options: RouterCloudOptions = {},
): Promise<Outcome<Added>> {
  const driver = routerDriver('glinet');
  if (!driver) return failed(WIZARD_TEXTS.addFailed);
  const host = add.host.trim();
  const base = glinetBaseUrl(host, add.port ?? 80);
  const firstTime = add.firstTime === 'not-initialized';
  const wifi = await vesselSecrets()
    .savedWifi()
    .catch(() => null);
  const sendsWifi = wifi !== null && wifi.ssid !== '' && (firstTime || add.useWifi);
  if (sendsWifi) {
    const problem = wifiPasswordProblem(wifi.password);
    if (problem) return failed(problem);
  }
  let password = add.password;
  let message: string | null = null;
  try {
    if (firstTime) {
      const devicePassword = await vesselSecrets()
        .devicePassword()
        .catch(() => null);
      if (!devicePassword) return failed(WIZARD_TEXTS.noDevicePassword);
      progress(WIZARD_TEXTS.settingPassword);
      try {
        await glinetFirstTimeSetup(
          base,
          devicePassword,
          sendsWifi ? wifi.ssid : undefined,
          sendsWifi ? wifi.password : undefined,
        );
      } catch (reason) {
        return failed(messageOf(reason, WIZARD_TEXTS.firstTimeFailed));
      }
      password = devicePassword;
    } else if (sendsWifi) {
      progress(WIZARD_TEXTS.puttingOnWifi);
      try {
        const connection = await driver.login(
          {id: '', netVendor: 'glinet', netHost: host, netPort: add.port},
          {username: 'root', password},
        );
        const radios = (await driver.readWifi?.(connection)) ?? [];
        for (const radio of radios) {
          for (const network of radio.networks) {
            if (!network.enabled || network.guest || !network.iface) continue;
            if (network.ssid === wifi.ssid && network.key === wifi.password) continue;
            await driver.writeWifi?.(connection, {iface: network.iface, ssid: wifi.ssid, key: wifi.password});
          }
        }
      } catch (reason) {
        message = WIZARD_TEXTS.wifiFailed(messageOf(reason, WIZARD_TEXTS.addFailed));
      }
    }
    let probe = add.probe;
    if (probe === null) {
      try {
        const connection = await driver.login(
          {id: '', netVendor: 'glinet', netHost: host, netPort: add.port},
          {username: 'root', password},
        );
        probe = await driver.probe(connection);
      } catch {
        probe = null;
      }
    }
    const deviceId = routerDeviceId(probe?.mac ?? null);
    await saveRouterCredentials(deviceId, {username: 'root', password}, options);
    const record: VesselDevice = {
      id: deviceId,
      type: 'network_device',
      role: 'Connectivity',
      name: add.name.trim() || probe?.model || driver.meta.label || 'Router',
      netVendor: 'glinet',
      netHost: host,
      netPort: add.port ?? 80,
      netPollSec: 300,
      netProvidesGps: add.providesGps,
      netGpsPollSec: 120,
      ...(probe?.model ? {netModel: probe.model} : {}),
      ...(probe?.firmware ? {netFirmware: probe.firmware} : {}),
    };
    const vessel = routerVessel();
    if (vessel.devices().some((device) => device.id === deviceId)) vessel.updateDevice(deviceId, record);
    else vessel.addDevice(record);
    return succeeded({deviceId, firstTimeSetUp: firstTime, message});
  } catch (reason) {
    return failed(messageOf(reason, WIZARD_TEXTS.addFailed));
  }
}

/** The completion screen's paragraph for a router the app reads itself, or one the hub manages. */
export function completionText(vendor: string, providesGps: boolean): string {
  if (isHubManagedVendor(vendor)) {
    const what = vendor === 'starlink' ? 'its obstructions, outages and speed' : 'its signal, carrier and data use';
    return `The hub keeps an eye on ${what}${providesGps ? ", and reports its GPS as this vessel's position" : ''} — from anywhere, with nobody aboard. ${WIZARD_TEXTS.adjust}`;
  }
  return `The app will keep an eye on its signal, carrier and data use while it's on the same network${providesGps ? ", and use its GPS for this vessel's position" : ''}. ${WIZARD_TEXTS.adjust}`;
}

/** The review list: what adding the router will do. */
export function reviewLines(input: {
  vesselName: string;
  vendor: string;
  name: string;
  host: string;
  port: number | null;
  firstTime: FirstTime;
  providesGps: boolean;
  advanced: boolean;
  apn: {mode: 'auto' | 'manual'; apn: string} | null;
  useWifi: boolean;
  savedSsid: string | null;
}): {lines: string[]; warnings: string[]} {
  const driver = routerDriver(input.vendor);
  const hub = isHubManagedVendor(input.vendor);
  const defaultPort = driver?.meta.defaultPort ?? 80;
  const port = input.port !== null && input.port !== defaultPort ? `:${input.port}` : '';
  const lines = [
    `Vessel: ${input.vesselName}`,
    `${input.name.trim() || driver?.meta.label || 'Router'} at ${input.host.trim()}${port}`,
  ];
  if (hub) lines.push("Managed by this vessel's hub");
  if (input.vendor === 'glinet' && input.firstTime === 'not-initialized')
    lines.push("Password: set to this vessel's Device Password");
  else if (driver?.meta.needsCreds)
    lines.push(hub ? 'Sign-in: kept on the hub' : 'Sign-in: stored for this vessel’s admins');
  lines.push(`Position source: ${input.providesGps ? 'yes' : 'no'}`);
  if (input.advanced && input.apn) lines.push(`APN: ${input.apn.mode === 'manual' ? input.apn.apn : 'automatic'}`);
  if (input.vendor === 'glinet') {
    lines.push(
      `Wi-Fi: ${input.savedSsid && (input.useWifi || input.firstTime === 'not-initialized') ? `broadcasts ${input.savedSsid}` : 'left as it is'}`,
    );
  }
  lines.push(`Cloud reporting: ${hub ? 'the hub reports for it' : 'once Saltwhistler OS is installed on it'}`);
  lines.push(
    `Status updates: ${hub ? 'every 5 minutes' : 'every three hours, and immediately when something changes'}`,
  );
  const warnings =
    input.vendor === 'glinet' && input.firstTime === 'not-initialized' && !input.savedSsid
      ? [WIZARD_TEXTS.noWifiWarning, WIZARD_TEXTS.noWifiAdvice]
      : [];
  return {lines, warnings};
}
