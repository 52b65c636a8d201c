// A router's lockdown as rules: the policy the member chooses, the plan it gives (catch-all and the
// allowed hardware addresses), what the router's firewall listing says it enforces, whether the two
// agree, and what the security section says about them. No storage, no calls.

import type {RouterClient} from '../drivers/driver';
import type {VesselDevice} from '../vessel_access';
import {normalizeMac} from './mac';
import {ADVICE_TEXTS, CONSEQUENCE_TEXTS, ENTRY_LABELS, MODE_TEXTS, SECURITY_TEXTS, SUMMARY_TEXTS} from './texts';

export type DeviceAcl = 'off' | 'wired' | 'wireless' | 'both';
export const DEVICE_ACLS: readonly DeviceAcl[] = ['off', 'wired', 'wireless', 'both'];
/** The device lists a router driven by this build can enforce. */
export const OFFERED_DEVICE_ACLS: readonly DeviceAcl[] = ['off', 'both'];

export interface LockdownPolicy {
  deviceAcl: DeviceAcl;
  egressFilter: boolean;
}

export type LockdownMode = 'both' | 'devices' | 'traffic' | 'off';

export interface ApprovedEntry {
  mac: string;
  label: string;
  source: 'device' | 'self' | 'manual';
}

export interface LockdownPlan {
  catchAll: boolean;
  allowMacs: string[];
}

export interface EnforcedState {
  catchAll: boolean;
  allowMacs: string[];
  guestCovered: boolean;
}

export function isDeviceAcl(value: unknown): value is DeviceAcl {
  return typeof value === 'string' && (DEVICE_ACLS as readonly string[]).includes(value);
}

export function lockdownMode(policy: LockdownPolicy): LockdownMode {
  const devices = policy.deviceAcl !== 'off';
  if (devices && policy.egressFilter) return 'both';
  if (devices) return 'devices';
  if (policy.egressFilter) return 'traffic';
  return 'off';
}

function distinctMacs(macs: Iterable<string>): string[] {
  const seen = new Set<string>();
  for (const text of macs) {
    const mac = normalizeMac(text);
    if (mac !== null) seen.add(mac);
  }
  return [...seen];
}

export function lockdownPlan(
  mode: LockdownMode,
  approvedMacs: readonly string[],
  keepInternetMacs: readonly string[],
): LockdownPlan {
  switch (mode) {
    case 'devices':
      return {catchAll: true, allowMacs: distinctMacs(approvedMacs)};
    case 'traffic':
      return {catchAll: true, allowMacs: distinctMacs(keepInternetMacs)};
    case 'both': {
      const approved = new Set(distinctMacs(approvedMacs));
      return {catchAll: true, allowMacs: distinctMacs(keepInternetMacs).filter((mac) => approved.has(mac))};
    }
    case 'off':
      return {catchAll: false, allowMacs: []};
  }
}

const UCI_LINE = /^firewall\.([^.=\s]+)\.([^.=\s]+)='(.*)'$/;

/** What the router's firewall listing (uci's lines, or OVIK_LK_NONE) enforces. */
export function parseLockdownState(text: string | null | undefined): EnforcedState {
  const state: EnforcedState = {catchAll: false, allowMacs: [], guestCovered: false};
  if (!text || text.trim() === '' || text.includes('OVIK_LK_NONE')) return state;
  const sections = new Map<string, Record<string, string>>();
  for (const raw of text.split(/\r?\n/)) {
    const match = UCI_LINE.exec(raw.trim());
    if (!match) continue;
    const [, section = '', option = '', value = ''] = match;
    const options = sections.get(section) ?? {};
    options[option] = value;
    sections.set(section, options);
  }
  const allowed = new Set<string>();
  for (const options of sections.values()) {
    const name = options.name ?? '';
    if (!name.startsWith('ovik_lk_')) continue;
    if (name === 'ovik_lk_deny') state.catchAll = true;
    else if (name === 'ovik_lk_deny_guest') state.guestCovered = true;
    else if (name.startsWith('ovik_lk_allow_') && !name.startsWith('ovik_lk_allow_g')) {
      const mac = normalizeMac(options.src_mac);
      if (mac !== null) allowed.add(mac);
    }
  }
  state.allowMacs = [...allowed].sort();
  return state;
}

export function lockdownMatches(state: EnforcedState, plan: LockdownPlan): boolean {
  if (state.catchAll !== plan.catchAll) return false;
  if (!plan.catchAll) return state.allowMacs.length === 0;
  const wanted = distinctMacs(plan.allowMacs).sort();
  const enforced = [...state.allowMacs].sort();
  return wanted.length === enforced.length && wanted.every((mac, i) => mac === enforced[i]);
}

const isRouterRecord = (device: VesselDevice) => device.type === 'network_device';

/** The vessel device a router client is: a router by its `netHost`, anything else by its `localIp`. */
export function deviceOfClient(client: {ip?: string}, devices: readonly VesselDevice[]): VesselDevice | undefined {
  const ip = client.ip?.trim();
  if (!ip) return undefined;
  return devices.find((device) => (isRouterRecord(device) ? device.netHost : device.localIp)?.trim() === ip);
}

function coversLink(link: RouterClient['link'], deviceAcl: DeviceAcl): boolean {
  if (deviceAcl === 'off') return false;
  if (link === 'wired') return deviceAcl === 'wired' || deviceAcl === 'both';
  if (link === 'unknown') return true;
  return deviceAcl === 'wireless' || deviceAcl === 'both';
}

/** The approved list: the vessel's own devices the router sees on a covered link, and this computer. */
export function approvedDevices(
  clients: readonly RouterClient[],
  ownMac: string | null,
  deviceAcl: DeviceAcl,
  devices: readonly VesselDevice[],
): ApprovedEntry[] {
  if (deviceAcl === 'off') return [];
  const byMac = new Map<string, ApprovedEntry>();
  for (const client of clients) {
    const mac = normalizeMac(client.mac);
    const device = deviceOfClient(client, devices);
    if (mac === null || device === undefined || !coversLink(client.link, deviceAcl) || byMac.has(mac)) continue;
    byMac.set(mac, {mac, label: device.name?.trim() || device.id, source: 'device'});
  }
  const own = normalizeMac(ownMac);
  if (own !== null && !byMac.has(own)) byMac.set(own, {mac: own, label: ENTRY_LABELS.self, source: 'self'});
  return [...byMac.values()].sort((a, b) => a.label.localeCompare(b.label));
}

/** This computer's hardware address: the client at its own address on the router's subnet. */
export function ownClientMac(
  clients: readonly RouterClient[],
  routerHost: string | undefined,
  localAddresses: readonly string[],
): string | null {
  const prefix = (routerHost ?? '').trim().split('.').slice(0, 3).join('.');
  if (prefix.split('.').length !== 3) return null;
  const mine = localAddresses.find((address) => address.startsWith(`${prefix}.`));
  if (mine === undefined) return null;
  return normalizeMac(clients.find((client) => client.ip === mine)?.mac);
}

/** The vessel's enabled devices (not GPS sources, not network devices) the router has no client for. */
export function unseenDevices(clients: readonly RouterClient[], devices: readonly VesselDevice[]): VesselDevice[] {
  const seen = new Set(clients.map((client) => deviceOfClient(client, devices)).filter((d) => d !== undefined));
  return devices.filter(
    (device) =>
      device.enabled !== false && device.type !== 'gps_source' && !isRouterRecord(device) && !seen.has(device),
  );
}

function listOfNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? '';
  return `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
}

/** The warning before a device list is turned on while some of the vessel's devices are unseen. */
export function unseenDevicesWarning(devices: readonly VesselDevice[]): string | null {
  if (devices.length === 0) return null;
  const names = listOfNames(devices.map((device) => device.name?.trim() || device.id));
  const several = devices.length > 1;
  return `🛑 The router cannot see ${names} right now, so${several ? ' they have' : ' it has'} no entry and would be refused when${several ? ' they wake' : ' it wakes'}. Wake ${several ? 'them' : 'it'} and reload before turning this on.`;
}

export interface ModeEnforcement {
  applies: true | false | 'unknown';
  warning: string | null;
}

const NOT_ROUTING = new Set(['ap', 'access point', 'access_point', 'bridge', 'extender', 'switch', 'wds']);
const ROUTING = new Set(['router', 'wisp', 'repeater', 'nat']);

/** Whether a router in this network mode can enforce a lockdown at all. */
export function netModeEnforcement(mode: string | null | undefined): ModeEnforcement {
  const shown = (mode ?? '').trim();
  if (shown === '') return {applies: 'unknown', warning: MODE_TEXTS.unreported};
  const key = shown.toLowerCase();
  if (NOT_ROUTING.has(key)) return {applies: false, warning: MODE_TEXTS.notRouting(shown)};
  if (ROUTING.has(key)) return {applies: true, warning: null};
  return {applies: 'unknown', warning: MODE_TEXTS.unrecognised(shown)};
}

/**
 * The policy the section shows on opening: the stored one when the router enforces its plan,
 * else the one the router's firewall implies.
 */
export function shownPolicy(
  stored: LockdownPolicy | null,
  state: EnforcedState,
  approvedFor: (deviceAcl: DeviceAcl) => readonly string[],
): LockdownPolicy {
  if (stored !== null && lockdownMatches(state, lockdownPlan(lockdownMode(stored), approvedFor(stored.deviceAcl), [])))
    return stored;
  return {deviceAcl: state.catchAll ? 'both' : 'off', egressFilter: false};
}

/**
 * The firewall was changed some other way: it does not enforce the plan of what this app last
 * applied, and is not even on (or off) as that plan would be.
 */
export function firewallDrift(state: EnforcedState, applied: LockdownPolicy | null, plan: LockdownPlan): boolean {
  if (applied === null) return false;
  return !lockdownMatches(state, plan) && state.catchAll !== (lockdownMode(applied) !== 'off');
}

/** The banner parts when the router last told the cloud it released the lockdown by itself. */
export function releasedBanner(released: unknown): {lead: string; bold: string; rest: string} | null {
  if (released !== '1' && released !== 1 && released !== true) return null;
  return {lead: SECURITY_TEXTS.releasedLead, bold: SECURITY_TEXTS.releasedBold, rest: SECURITY_TEXTS.releasedRest};
}

export function lockdownSummary(mode: LockdownMode): {title: string; text: string} {
  return SUMMARY_TEXTS[mode];
}

export function deviceAclAdvice(deviceAcl: DeviceAcl): {tone: 'ok' | 'warn' | 'info'; text: string} {
  return ADVICE_TEXTS[deviceAcl];
}

/** What applying the policy will do, listed before it is applied. */
export function lockdownConsequences(
  policy: LockdownPolicy,
  vessel: {hasLinkTap: boolean; hasShelly: boolean},
): string[] {
  const lines: string[] = [];
  if (policy.egressFilter) lines.push(CONSEQUENCE_TEXTS.noGeneralInternet, CONSEQUENCE_TEXTS.otherProducts);
  const wired = policy.deviceAcl === 'wired' || policy.deviceAcl === 'both';
  const wireless = policy.deviceAcl === 'wireless' || policy.deviceAcl === 'both';
  if (wired) lines.push(CONSEQUENCE_TEXTS.wired);
  if (wireless) lines.push(CONSEQUENCE_TEXTS.wireless);
  if (wired || wireless) lines.push(CONSEQUENCE_TEXTS.appStillWorks);
  if (policy.egressFilter && vessel.hasLinkTap) lines.push(CONSEQUENCE_TEXTS.linktap);
  if (policy.egressFilter && vessel.hasShelly) lines.push(CONSEQUENCE_TEXTS.shelly);
  return lines;
}
