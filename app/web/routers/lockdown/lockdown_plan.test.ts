// The lockdown's rules: addresses, plans from policies, the router's listing read back, the
// devices it approves and misses, the network mode, the banners, and the password rules.

import {describe, expect, it} from 'vitest';

import type {RouterClient} from '../drivers/driver';
import type {VesselDevice} from '../vessel_access';
import {
  approvedDevices,
  firewallDrift,
  type LockdownPolicy,
  lockdownConsequences,
  lockdownMatches,
  lockdownMode,
  lockdownPlan,
  netModeEnforcement,
  ownClientMac,
  parseLockdownState,
  releasedBanner,
  shownPolicy,
  unseenDevices,
  unseenDevicesWarning,
} from './lockdown_plan';
import {macProblem, normalizeMac, privateMacWarning} from './mac';
import {adminPasswordProblem, isFactoryPassword, wifiPasswordProblem} from './passwords';
import {CONSEQUENCE_TEXTS, MAC_TEXTS, MODE_TEXTS, PASSWORD_TEXTS} from './texts';

describe('hardware addresses', () => {
  it.each([
    ['00:1A:2B:3C:4D:5E', '00:1a:2b:3c:4d:5e', null],
    [' 00-1a-2b-3c-4d-5e ', '00:1a:2b:3c:4d:5e', null],
    ['00:1a:2b:3c:4d', null, MAC_TEXTS.notMac],
    ['00:1a:2b:3c:4d:5g', null, MAC_TEXTS.notMac],
    ['01:00:5e:00:00:fb', '01:00:5e:00:00:fb', MAC_TEXTS.broadcast],
    ['ff:ff:ff:ff:ff:ff', 'ff:ff:ff:ff:ff:ff', MAC_TEXTS.broadcast],
    ['00:00:00:00:00:00', '00:00:00:00:00:00', MAC_TEXTS.placeholder],
    ['02:00:00:00:00:01', '02:00:00:00:00:01', null],
  ])('%s', (text, normal, problem) => {
    expect(normalizeMac(text)).toBe(normal);
    expect(macProblem(text)).toBe(problem);
  });

  it('warns of a randomised address only when the list covers Wi-Fi', () => {
    expect(privateMacWarning('02:00:00:00:00:01', 'both')).toBe(MAC_TEXTS.privateWifi);
    expect(privateMacWarning('02:00:00:00:00:01', 'wireless')).toBe(MAC_TEXTS.privateWifi);
    expect(privateMacWarning('02:00:00:00:00:01', 'wired')).toBeNull();
    expect(privateMacWarning('00:1a:2b:3c:4d:5e', 'both')).toBeNull();
  });
});

describe('plans from policies', () => {
  const approved = ['AA:AA:AA:00:00:01', 'aa:aa:aa:00:00:02', 'aa-aa-aa-00-00-01'];
  const keep = ['aa:aa:aa:00:00:02', 'bb:bb:bb:00:00:09'];
  it.each<[LockdownPolicy, string, {catchAll: boolean; allowMacs: string[]}]>([
    [{deviceAcl: 'both', egressFilter: true}, 'both', {catchAll: true, allowMacs: ['aa:aa:aa:00:00:02']}],
    [
      {deviceAcl: 'wired', egressFilter: false},
      'devices',
      {catchAll: true, allowMacs: ['aa:aa:aa:00:00:01', 'aa:aa:aa:00:00:02']},
    ],
    [
      {deviceAcl: 'off', egressFilter: true},
      'traffic',
      {catchAll: true, allowMacs: ['aa:aa:aa:00:00:02', 'bb:bb:bb:00:00:09']},
    ],
    [{deviceAcl: 'off', egressFilter: false}, 'off', {catchAll: false, allowMacs: []}],
  ])('%o is %s', (policy, mode, plan) => {
    expect(lockdownMode(policy)).toBe(mode);
    expect(lockdownPlan(lockdownMode(policy), approved, keep)).toEqual(plan);
  });
});

const listing = (rules: Record<string, string>[]) =>
  rules
    .flatMap((rule, i) => Object.entries(rule).map(([option, value]) => `firewall.@rule[${i}].${option}='${value}'`))
    .join('\n');

describe("the router's listing", () => {
  it('reads OVIK_LK_NONE and an empty text as off, which the off plan matches', () => {
    for (const text of ['OVIK_LK_NONE\n', '', '  \n']) {
      const state = parseLockdownState(text);
      expect(state).toEqual({catchAll: false, allowMacs: [], guestCovered: false});
      expect(lockdownMatches(state, lockdownPlan('off', [], []))).toBe(true);
    }
  });

  it('counts the allow rules but not the guest ones, sorted', () => {
    const text = listing([
      {name: 'ovik_lk_allow_1', src_mac: 'CC:00:00:00:00:02'},
      {name: 'ovik_lk_allow_g1', src_mac: 'dd:00:00:00:00:03'},
      {name: 'ovik_lk_allow_0', src_mac: 'aa:00:00:00:00:01'},
      {name: 'Allow-Phone', src_mac: 'ee:00:00:00:00:04'},
      {name: 'ovik_lk_deny'},
      {name: 'ovik_lk_deny_guest'},
    ]);
    expect(parseLockdownState(`  ${text.replaceAll('\n', '\r\n  ')}\n`)).toEqual({
      catchAll: true,
      allowMacs: ['aa:00:00:00:00:01', 'cc:00:00:00:00:02'],
      guestCovered: true,
    });
  });

  it('matches a plan only with the same catch-all and the same addresses', () => {
    const state = {catchAll: true, allowMacs: ['aa:00:00:00:00:01', 'cc:00:00:00:00:02'], guestCovered: false};
    expect(lockdownMatches(state, {catchAll: true, allowMacs: ['CC:00:00:00:00:02', 'aa:00:00:00:00:01']})).toBe(true);
    expect(lockdownMatches(state, {catchAll: true, allowMacs: ['aa:00:00:00:00:01']})).toBe(false);
    expect(lockdownMatches(state, {catchAll: false, allowMacs: []})).toBe(false);
    expect(lockdownMatches({...state, catchAll: false}, {catchAll: false, allowMacs: []})).toBe(false);
  });
});

const devices: VesselDevice[] = [
  {id: 'ovi_net_1', type: 'network_device', name: 'Router', netHost: '192.168.8.1'},
  {id: 'sh_1', type: 'shelly', name: 'Bilge sensor', localIp: '192.168.8.50'},
  {id: 'lt_1', type: 'linktap', name: 'Valve gateway', localIp: '192.168.8.51'},
  {id: 'sh_2', type: 'shelly', name: 'Fridge sensor', localIp: '192.168.8.52'},
  {id: 'sh_3', type: 'shelly', name: 'Old sensor', localIp: '192.168.8.53', enabled: false},
  {id: 'ovi_gps_1', type: 'gps_source', name: 'Plotter', localIp: '192.168.8.60'},
];
const client = (mac: string, ip: string, link: RouterClient['link']): RouterClient => ({
  mac,
  ip,
  link,
  online: true,
  blocked: false,
});
const clients = [
  client('aa:00:00:00:00:50', '192.168.8.50', '2g'),
  client('aa:00:00:00:00:51', '192.168.8.51', 'wired'),
  client('aa:00:00:00:00:99', '192.168.8.99', '5g'),
  client('aa:00:00:00:00:77', '192.168.8.177', 'unknown'),
];

describe('approved and unseen devices', () => {
  it('approves the vessel devices on covered links, with this computer, sorted by label', () => {
    expect(approvedDevices(clients, 'AA:00:00:00:00:99', 'wired', devices)).toEqual([
      {mac: 'aa:00:00:00:00:99', label: 'This device', source: 'self'},
      {mac: 'aa:00:00:00:00:51', label: 'Valve gateway', source: 'device'},
    ]);
    expect(approvedDevices(clients, null, 'both', devices).map((e) => e.label)).toEqual([
      'Bilge sensor',
      'Valve gateway',
    ]);
    expect(approvedDevices(clients, 'aa:00:00:00:00:99', 'off', devices)).toEqual([]);
  });

  it("finds this computer's address on the router's subnet", () => {
    expect(ownClientMac(clients, '192.168.8.1', ['10.0.0.5', '192.168.8.99'])).toBe('aa:00:00:00:00:99');
    expect(ownClientMac(clients, '192.168.8.1', ['10.0.0.5'])).toBeNull();
  });

  it('names the enabled devices the router cannot see', () => {
    const unseen = unseenDevices(clients, devices);
    expect(unseen.map((d) => d.id)).toEqual(['sh_2']);
    expect(unseenDevicesWarning(unseen)).toBe(
      '🛑 The router cannot see Fridge sensor right now, so it has no entry and would be refused when it wakes. Wake it and reload before turning this on.',
    );
    expect(unseenDevicesWarning(unseenDevices([], devices))).toBe(
      '🛑 The router cannot see Bilge sensor, Valve gateway and Fridge sensor right now, so they have no entry and would be refused when they wake. Wake them and reload before turning this on.',
    );
    expect(unseenDevicesWarning([])).toBeNull();
  });
});

describe('the network mode', () => {
  it.each([
    ['router', true, null],
    ['WISP', true, null],
    ['bridge', false, MODE_TEXTS.notRouting('bridge')],
    ['Access Point', false, MODE_TEXTS.notRouting('Access Point')],
    ['mesh', 'unknown', MODE_TEXTS.unrecognised('mesh')],
    ['', 'unknown', MODE_TEXTS.unreported],
  ])('%s', (mode, applies, warning) => {
    expect(netModeEnforcement(mode)).toEqual({applies, warning});
  });
});

describe('what the section shows', () => {
  const on = {catchAll: true, allowMacs: ['aa:00:00:00:00:51'], guestCovered: false};
  const off = {catchAll: false, allowMacs: [], guestCovered: false};
  const wired: LockdownPolicy = {deviceAcl: 'wired', egressFilter: false};
  const approvedFor = () => ['aa:00:00:00:00:51'];

  it('shows the stored policy when the router enforces it, else what the firewall implies', () => {
    expect(shownPolicy(wired, on, approvedFor)).toEqual(wired);
    expect(shownPolicy(wired, {...on, allowMacs: []}, approvedFor)).toEqual({deviceAcl: 'both', egressFilter: false});
    expect(shownPolicy(null, off, approvedFor)).toEqual({deviceAcl: 'off', egressFilter: false});
  });

  it('shows drift when the firewall was switched some other way', () => {
    const plan = lockdownPlan('devices', approvedFor(), []);
    expect(firewallDrift(off, wired, plan)).toBe(true);
    expect(firewallDrift(on, wired, plan)).toBe(false);
    expect(firewallDrift(on, {deviceAcl: 'off', egressFilter: false}, lockdownPlan('off', [], []))).toBe(true);
    expect(firewallDrift(off, null, plan)).toBe(false);
  });

  it('shows the auto-release banner after the router released the lockdown', () => {
    expect(releasedBanner('1')).toEqual({
      lead: '🛑 ',
      bold: 'The restrictions were switched off automatically.',
      rest: ' The router could not reach your hub, so it released them to keep the vessel reporting — the network is unrestricted right now. Check the hub is running, then apply these settings again.',
    });
    expect(releasedBanner('0')).toBeNull();
    expect(releasedBanner(undefined)).toBeNull();
  });

  it('lists the consequences before applying', () => {
    expect(lockdownConsequences({deviceAcl: 'both', egressFilter: true}, {hasLinkTap: true, hasShelly: false})).toEqual(
      [
        CONSEQUENCE_TEXTS.noGeneralInternet,
        CONSEQUENCE_TEXTS.otherProducts,
        CONSEQUENCE_TEXTS.wired,
        CONSEQUENCE_TEXTS.wireless,
        CONSEQUENCE_TEXTS.appStillWorks,
        CONSEQUENCE_TEXTS.linktap,
      ],
    );
    expect(lockdownConsequences({deviceAcl: 'off', egressFilter: false}, {hasLinkTap: true, hasShelly: true})).toEqual(
      [],
    );
  });
});

describe('password rules', () => {
  it.each([
    ['short7!', 'current1', PASSWORD_TEXTS.tooShort],
    ['GoodLife', 'current1', PASSWORD_TEXTS.factory],
    ['current1', 'current1', PASSWORD_TEXTS.same],
    ['new secret ', 'current1', PASSWORD_TEXTS.spaces],
    [' new secret', 'current1', PASSWORD_TEXTS.spaces],
    ['new secret', 'current1', null],
  ])('admin password %j', (next, current, problem) => {
    expect(adminPasswordProblem(next, current)).toBe(problem);
  });

  it('knows the factory passwords, any case', () => {
    expect(isFactoryPassword('ADMIN')).toBe(true);
    expect(isFactoryPassword('my boat 42')).toBe(false);
    expect(isFactoryPassword('')).toBe(false);
  });

  it('holds a Wi-Fi key to 8 to 63 characters', () => {
    expect(wifiPasswordProblem('1234567')).toBe(PASSWORD_TEXTS.wifiTooShort);
    expect(wifiPasswordProblem('12345678')).toBeNull();
    expect(wifiPasswordProblem('x'.repeat(63))).toBeNull();
    expect(wifiPasswordProblem('x'.repeat(64))).toBe(PASSWORD_TEXTS.wifiTooLong);
  });
});
