// Signing a hub to the vessel against a hub on the virtual LAN and the fake cloud's enrolment: the
// bootstrap body, a refused bootstrap, the one hub record, re-issuing and removing the credential,
// the set-up steps, and unpairing from a deleted vessel with the keys this device still holds.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import type {HubServiceStatus} from '../platform/native_commands';
import {routersArea} from '../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../testing/fake_cloud/server';
import {FakeHub} from '../testing/fake_hub';
import {installFakeShell} from '../testing/fake_shell';
import {addDevice, getDevices} from '../vessel/vehicle_manager';
import {
  bootstrapHub,
  forgetOutcomeText,
  hubForgetStaleVessel,
  hubSetupSteps,
  hubSignedState,
  lockedStepText,
  reconcileHubDeviceRecord,
  rotateHubToken,
  teardownHub,
} from './claiming';

const VID = 'v_boat00001';
let cloud: FakeCloud;
let shell: ReturnType<typeof installFakeShell>;
let hub: FakeHub;
let opts: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
  shell = installFakeShell();
  hub = new FakeHub();
  hub.keys.set(`hk_ann_${VID}`, 'owner');
  shell.lan.add('127.0.0.1:8722', hub.device);
  opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
});

describe('signing a hub', () => {
  it('sends the minted token with the vessel, a blank name becoming this computer’s, and adds the record', async () => {
    expect(await bootstrapHub('  ', opts)).toEqual({ok: true, hubId: 'hub_fake0001'});
    const sent = hub.requests.find((r) => r.path === '/api/hub/bootstrap');
    expect(JSON.parse(sent?.body ?? '')).toEqual({
      vid: VID,
      name: 'Hub — this computer',
      token: 'dtok-1',
      heartbeatSecs: 60,
    });
    expect(routersArea(cloud).minted).toEqual([{vid: VID, deviceId: 'hub_fake0001', token: 'dtok-1'}]);
    expect(getDevices()).toEqual([
      {
        id: 'hub_fake0001',
        type: 'network_device',
        role: 'Hub',
        name: 'Hub — this computer',
        enabled: true,
        hubRole: true,
        netAgentEnrolled: true,
      },
    ]);
  });

  it('a refused bootstrap adds no record and says what the hub said', async () => {
    hub.setupWindowOpen = false;
    const outcome = await bootstrapHub('Galley', opts);
    expect(outcome).toEqual({
      ok: false,
      error: 'the setup window has closed — restart the hub to open it again',
    });
    expect(getDevices()).toEqual([]);
  });

  it('signs a hub at another address', async () => {
    shell.lan.remove('127.0.0.1:8722');
    shell.lan.add('192.168.8.44:8722', hub.device);
    expect(await bootstrapHub('Nav', opts, '192.168.8.44')).toMatchObject({ok: true});
    expect(hub.vid).toBe(VID);
  });
});

describe('the credential', () => {
  beforeEach(() => {
    Object.assign(hub, {vid: VID, token: 'old'});
    addDevice({id: 'hub_fake0001', hubRole: true, name: 'Hub'});
  });

  it('re-issuing hands the hub a new token', async () => {
    expect(await rotateHubToken('hub_fake0001', opts)).toEqual({ok: true});
    expect(hub.token).toBe('dtok-1');
  });

  it('a hub refusing the new token is told', async () => {
    hub.keys.set(`hk_ann_${VID}`, 'monitor');
    const outcome = await rotateHubToken('hub_fake0001', opts);
    expect(outcome).toEqual({
      ok: false,
      error:
        'A new credential was issued but the hub did not accept it: changing the hub credential needs a co-owner or the owner',
    });
  });

  it('removing revokes the token, clears the hub and drops its record', async () => {
    expect(await teardownHub('hub_fake0001', opts)).toEqual({ok: true});
    expect(routersArea(cloud).revoked).toEqual([{vid: VID, deviceId: 'hub_fake0001'}]);
    expect(hub.registered).toBe(false);
    expect(getDevices()).toEqual([]);
  });
});

it('keeps exactly the hub a status names', () => {
  addDevice({id: 'hub_a', hubRole: true, name: 'A'});
  addDevice({id: 'hub_b', hubRole: true, name: 'B'});
  addDevice({id: 'ovi_net_1', name: 'Router'});
  reconcileHubDeviceRecord('hub_b', ' Nav ');
  expect(getDevices().map((d) => `${d.id} ${d.name}`)).toEqual(['hub_b Nav', 'ovi_net_1 Router']);
  reconcileHubDeviceRecord('hub_c', '');
  expect(getDevices().map((d) => `${d.id} ${d.name}`)).toEqual(['ovi_net_1 Router', 'hub_c Hub']);
});

describe('the set-up steps', () => {
  const service = (installed: boolean, running: boolean, supported = true): HubServiceStatus => ({
    supported,
    installed,
    running,
    auto_start: false,
    auto_start_note: '',
    auto_start_off_blocked: '',
    start_blocked: '',
    detail: '',
  });
  it.each([
    [service(false, false), false, false, {install: 'todo', runService: 'locked', register: 'locked'}],
    [service(true, false), false, false, {install: 'done', runService: 'todo', register: 'locked'}],
    [service(true, true), false, true, {install: 'done', runService: 'done', register: 'todo'}],
    [service(true, true), true, true, {install: 'done', runService: 'done', register: 'done'}],
    [service(false, false, false), false, true, {install: 'unsupported', runService: 'unsupported', register: 'todo'}],
  ])('%o signed %s present %s', (status, signed, present, steps) => {
    expect(hubSetupSteps(status, signed, present)).toEqual(steps);
  });

  it('locks with its sentence and reads signing from the ping or the status', () => {
    expect(lockedStepText('register')).toBe(
      'Start the hub first — a hub is signed to its vessel from the machine it runs on, through the hub itself.',
    );
    expect(hubSignedState(true, null)).toEqual({signed: true, detail: 'unavailable'});
    expect(hubSignedState(false, {registered: true})).toEqual({signed: true, detail: 'available'});
  });
});

describe('unpairing from a deleted vessel', () => {
  it('tries each stale key in turn; the first refused, the second accepted and only it removed', async () => {
    localStorage.setItem('lt_hub_key_v_gone1', 'k1');
    localStorage.setItem('lt_hub_key_v_gone2', 'k2');
    localStorage.setItem(`lt_hub_key_${VID}`, 'mine');
    Object.assign(hub, {vid: 'v_gone2', token: 't'});
    hub.keys.set('k1', 'monitor');
    hub.keys.set('k2', 'owner');
    const outcome = await hubForgetStaleVessel([VID]);
    expect(outcome).toEqual({ok: true, vid: 'v_gone2'});
    expect(forgetOutcomeText(outcome)).toBe('The hub has forgotten v_gone2 and can be signed to a vessel again.');
    expect(localStorage.getItem('lt_hub_key_v_gone1')).toBe('k1');
    expect(localStorage.getItem('lt_hub_key_v_gone2')).toBeNull();
    expect(hub.registered).toBe(false);
  });

  it('reports a refusal with the hub’s text, nothing to unpair with, and no answer', async () => {
    localStorage.setItem('lt_hub_key_v_gone1', 'k1');
    hub.keys.set('k1', 'monitor');
    const refused = await hubForgetStaleVessel([VID]);
    expect(forgetOutcomeText(refused)).toBe('unpairing the hub needs a co-owner or the owner');
    expect(await hubForgetStaleVessel([])).toEqual({ok: false, reason: 'no-key'});
    shell.lan.remove('127.0.0.1:8722');
    const silent = await hubForgetStaleVessel([VID]);
    expect(forgetOutcomeText(silent)).toBe(
      'No hub answered at 127.0.0.1. Check the address on the Configuration tab and that the hub is running.',
    );
  });
});
