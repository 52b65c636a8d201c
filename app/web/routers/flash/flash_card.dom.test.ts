// The flash card's flow on a router over the fake desktop bridge: the checks that end ready, a run
// of the checks only, a real flash followed until the agent answers as Saltwhistler OS, the
// router's USB GPS, and connecting the router to the cloud.

import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {localStore} from '../../base/storage';
import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeAgent} from '../../testing/routers/fake_agent';
import {FakeManifestHost, manifestFor} from '../../testing/routers/fake_manifest_host';
import {FakeRouterSsh, SSH_TEXTS} from '../../testing/routers/fake_router_ssh';
import {memoryVessel, type TestVessel, useFakeCloudForRouters} from '../../testing/routers/router_cloud';
import {forgetHubLitePort} from '../agent/agent_port';
import {credentialsKey} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import {type ConnectStep, connectRouterToCloud, disconnectRouterFromCloud} from './enrol';
import {WAIT_LIMIT_MS, WAIT_STEP_MS} from './flash';
import {checkFlashCard, type FlashCardState, installFromFlashCard} from './flash_card';
import {MANIFEST_TEXTS} from './manifest';
import {ENROL_TEXTS, FLASH_TEXTS} from './texts';
import {listRouterSerialPorts, setHubLiteGpsDevice, setupUsbGps} from './usb_gps';

const VID = 'v_boat00001';
const HOST = '192.168.8.1';
const ID = 'ovi_net_9483c4123456';
const ROUTER: VesselDevice = {id: ID, type: 'network_device', netVendor: 'glinet', netHost: HOST, netPollSec: 300};

let cloud: FakeCloud;
let shell: ReturnType<typeof installFakeShell>;
let ssh: FakeRouterSsh;
let releases: FakeManifestHost;
let vessel: TestVessel;
let restore: () => void;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  forgetHubLitePort();
  shell = installFakeShell();
  ssh = new FakeRouterSsh();
  shell.lan.addSsh(HOST, ssh.device);
  releases = new FakeManifestHost();
  releases.publish('glinet_gl-x750.json', manifestFor('glinet,gl-x750'));
  shell.answerHttp(releases.respond);
  vessel = memoryVessel(VID, [{...ROUTER}]);
  restore = useFakeCloudForRouters(cloud, vessel);
  localStore.setJson(credentialsKey(ID), {username: 'root', password: ssh.password});
});
afterEach(() => {
  vi.useRealTimers();
  restore();
});

const context = {canChangeHubSettings: true};

async function ready(): Promise<Extract<FlashCardState, {kind: 'ready'}>> {
  const states: FlashCardState[] = [];
  await checkFlashCard(ROUTER, context, (state) => states.push(state));
  const last = states.at(-1);
  expect(states[0]).toEqual({kind: 'checking'});
  if (last?.kind !== 'ready') throw new Error(`not ready: ${JSON.stringify(last)}`);
  return last;
}

describe('the flash card', () => {
  it('refuses before anything is sent without the right, the address or the password', async () => {
    const states: FlashCardState[] = [];
    await checkFlashCard(ROUTER, {canChangeHubSettings: false}, (s) => states.push(s));
    await checkFlashCard({...ROUTER, netHost: ''}, context, (s) => states.push(s));
    localStore.remove(credentialsKey(ID));
    await checkFlashCard(ROUTER, context, (s) => states.push(s));
    expect(states).toEqual([
      {kind: 'done', ok: false, text: FLASH_TEXTS.noPermission},
      {kind: 'done', ok: false, text: FLASH_TEXTS.noAddress},
      {kind: 'done', ok: false, text: FLASH_TEXTS.noPasswordUpdate},
    ]);
    expect(shell.calls.filter((c) => c.command === 'sw_os_probe')).toEqual([]);
  });

  it('ends ready with the probed board and its signed manifest', async () => {
    const state = await ready();
    expect(state.probe).toEqual({
      board: 'glinet,gl-x750',
      vendorVersion: '4.3.7',
      alreadySwOs: false,
      wifiUplink: null,
    });
    expect(state.manifest.version).toBe('1.4.0');
  });

  it('stops at a manifest that was tampered with after signing', async () => {
    const published = releases.publish('glinet_gl-x750.json', manifestFor('glinet,gl-x750'));
    releases.put('glinet_gl-x750.json', published.text.replace('1.4.0', '1.4.1'), published.signature);
    const states: FlashCardState[] = [];
    await checkFlashCard(ROUTER, context, (s) => states.push(s));
    expect(states.at(-1)).toEqual({
      kind: 'done',
      ok: false,
      text: 'The manifest’s signature does not verify — it was not published by Saltwhistler.',
    });
  });

  it('runs the checks only: no token, an empty configuration, the carried lines', async () => {
    const {probe, manifest} = await ready();
    const states: FlashCardState[] = [];
    await installFromFlashCard(ROUTER, {probe, manifest}, {dryRun: true}, context, (s) => states.push(s));
    expect(states).toEqual([
      {kind: 'working', text: FLASH_TEXTS.workingDryRun},
      {
        kind: 'done',
        ok: true,
        text: "Every check passed — nothing was flashed. The router would carry across: lan 192.168.8.1/255.255.255.0; ap 'Saltwhistler' psk2 key:13B",
      },
    ]);
    expect(ssh.flashes).toMatchObject([{dryRun: true, hubLiteConfig: '', uplinkRole: '', board: 'glinet,gl-x750'}]);
    expect(routersArea(cloud).minted).toEqual([]);
    expect(vessel.list[0]?.netAgentEnrolled).toBeUndefined();
  });

  it('flashes with a fresh key and follows the router until its agent answers as Saltwhistler OS', async () => {
    ssh.uplink = {ssid: 'Marina'};
    const {probe, manifest} = await ready();
    const agent = new FakeAgent('mgmt-key-1');
    ssh.onFlash = () => {
      // The router reboots into Saltwhistler OS a little later.
      setTimeout(() => {
        agent.os = {version: '1.4.0'};
        shell.lan.add(`${HOST}:8722`, agent.device);
      }, 40_000);
    };
    routersArea(cloud).mgmtKeys.set(`${VID}/${ID}`, 'mgmt-key-1');
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
    const states: FlashCardState[] = [];
    const done = installFromFlashCard(ROUTER, {probe, manifest}, {dryRun: false, uplink: 'lan'}, context, (s) =>
      states.push(s),
    );
    await vi.waitFor(() => expect(states.length, JSON.stringify(states)).toBe(2), {timeout: 5000});
    expect(states[1]).toEqual({kind: 'working', text: FLASH_TEXTS.installing('1.4.0')});
    const flashed = ssh.flashes[0];
    expect(flashed).toMatchObject({dryRun: false, uplinkRole: 'lan', imageUrl: manifest.image, size: manifest.size});
    expect(flashed?.hubLiteConfig).toContain(`DEVICE_TOKEN="${routersArea(cloud).minted[0]?.token}"`);
    expect(flashed?.hubLiteConfig).toContain('MODEM_INTERVAL=300\n');
    expect(flashed?.hubLiteConfig?.endsWith('KEYFRAME_EVERY=6\n')).toBe(true);
    expect(vessel.list[0]?.netAgentEnrolled).toBe(true);
    // Asked at 15 s and 30 s while the router reboots (neither port answers), found at 45 s.
    for (let i = 0; i < 3; i++) await vi.advanceTimersByTimeAsync(WAIT_STEP_MS);
    await done;
    expect(agent.requests.filter((r) => r.path.endsWith('/os'))).toHaveLength(1);
    expect(states.at(-1)).toEqual({kind: 'done', ok: true, text: 'This router now runs Saltwhistler OS 1.4.0.'});
    expect(vessel.list[0]).toMatchObject({netVendor: 'saltwhistler', netFirmware: 'Saltwhistler OS 1.4.0'});
  });

  it('gives up after fifteen minutes without an answer', async () => {
    const {probe, manifest} = await ready();
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout', 'Date']});
    const states: FlashCardState[] = [];
    const done = installFromFlashCard(ROUTER, {probe, manifest}, {dryRun: false}, context, (s) => states.push(s));
    await vi.waitFor(() => expect(states.length).toBe(2));
    for (let waited = 0; waited <= WAIT_LIMIT_MS && states.at(-1)?.kind !== 'done'; waited += WAIT_STEP_MS) {
      await vi.advanceTimersByTimeAsync(WAIT_STEP_MS);
    }
    await done;
    expect(states.at(-1)).toEqual({kind: 'done', ok: false, text: FLASH_TEXTS.notYet});
  });

  it('reports a refused SSH sign-in as its sentence and flashes nothing', async () => {
    const {probe, manifest} = await ready();
    localStore.setJson(credentialsKey(ID), {username: 'root', password: 'changed'});
    const states: FlashCardState[] = [];
    await installFromFlashCard(ROUTER, {probe, manifest}, {dryRun: true}, context, (s) => states.push(s));
    expect(states.at(-1)).toEqual({kind: 'done', ok: false, text: SSH_TEXTS.wrongPassword});
    expect(ssh.flashes).toEqual([]);
  });

  it('names a board without a build, and a manifest for another board', async () => {
    ssh.board = 'glinet,gl-ar300m';
    const states: FlashCardState[] = [];
    await checkFlashCard(ROUTER, context, (s) => states.push(s));
    expect(states.at(-1)).toEqual({kind: 'done', ok: false, text: FLASH_TEXTS.noBuild('glinet,gl-ar300m')});
    ssh.board = 'glinet,gl-x750';
    releases.publish('glinet_gl-x750.json', manifestFor('glinet,gl-mt300n-v2'));
    await checkFlashCard(ROUTER, context, (s) => states.push(s));
    expect(states.at(-1)).toEqual({
      kind: 'done',
      ok: false,
      text: MANIFEST_TEXTS.otherBoard('glinet,gl-mt300n-v2', 'glinet,gl-x750'),
    });
  });
});

describe("the router's USB GPS", () => {
  beforeEach(() => {
    ssh.swOs = true;
    ssh.agentInstalled = true;
    ssh.conf = 'DEVICE_TOKEN="dtok-1"\nAT_PORT=/dev/ttyUSB2\n';
  });

  it.each([
    [
      '[usb-gps] drivers installed\n[usb-gps] OK — receiving NMEA on /dev/ttyACM0\n',
      true,
      true,
      'Receiver working — receiving NMEA on /dev/ttyACM0',
    ],
    [
      '[usb-gps] opkg update failed\n[usb-gps] ERROR: no package feed reachable\n',
      false,
      false,
      'no package feed reachable',
    ],
    [
      '[usb-gps] drivers installed\nWARNING: no receiver found\nplug it in\n',
      true,
      true,
      '⚠️ no receiver found plug it in',
    ],
    ['[usb-gps] drivers installed\n\n', true, true, 'drivers installed'],
    ['', true, true, 'Done.'],
  ])('reads %j', async (output, ok, driversReady, text) => {
    ssh.usbGpsOutput = () => output;
    expect(await setupUsbGps(HOST, ssh.password)).toEqual({ok, driversReady, text});
  });

  it('sends the force flag, and fails with the SSH sentence', async () => {
    await setupUsbGps(HOST, ssh.password, {force: true});
    expect(shell.calls.find((c) => c.command === 'setup_usb_gps')?.args).toMatchObject({force: true, host: HOST});
    expect(await setupUsbGps(HOST, 'wrong')).toEqual({ok: false, driversReady: false, text: SSH_TEXTS.wrongPassword});
  });

  it('lists the serial devices without the AT port, and applies a receiver', async () => {
    expect(await listRouterSerialPorts(HOST, ssh.password)).toEqual({
      ok: true,
      ports: ['/dev/ttyUSB0', '/dev/ttyUSB1', '/dev/ttyUSB3'],
      atPort: '/dev/ttyUSB2',
    });
    expect(await setHubLiteGpsDevice(HOST, ssh.password, '/dev/ttyACM0')).toEqual({
      ok: true,
      message: SSH_TEXTS.gpsApplied,
    });
    expect(ssh.conf).toContain('GPS_DEVICE=/dev/ttyACM0');
    ssh.conf = null;
    expect(await setHubLiteGpsDevice(HOST, ssh.password, null)).toEqual({ok: false, error: SSH_TEXTS.gpsNoConf});
  });
});

describe('connecting a router to the cloud', () => {
  it('puts the new key on the router over SSH and drops the token from the manual set-up', async () => {
    ssh.swOs = true;
    ssh.agentInstalled = true;
    const steps: ConnectStep[] = [];
    await connectRouterToCloud(ROUTER, (step) => steps.push(step));
    expect(steps).toEqual([{kind: 'putting'}, {kind: 'done', ok: true, text: SSH_TEXTS.connected, manual: null}]);
    expect(ssh.conf).toContain(`DEVICE_TOKEN="${routersArea(cloud).minted[0]?.token}"`);
    expect(vessel.list[0]?.netAgentEnrolled).toBe(true);
  });

  it('keeps the manual set-up when the router refuses the key', async () => {
    const steps: ConnectStep[] = [];
    await connectRouterToCloud(ROUTER, (step) => steps.push(step));
    const done = steps.at(-1);
    expect(done).toMatchObject({kind: 'done', ok: false, text: SSH_TEXTS.notSwOs});
    if (done?.kind !== 'done' || done.manual === null) throw new Error('no manual set-up');
    expect(done.manual.steps).toEqual([
      '# paste the configuration above into /etc/ovik-hub-lite.conf, then:',
      `ssh root@${HOST} 'chmod 600 /etc/ovik-hub-lite.conf; /etc/init.d/ovik-hub-lite restart'`,
    ]);
  });

  it('revokes the key and forgets the management key', async () => {
    vessel.list = [{...ROUTER, netAgentEnrolled: true}];
    localStore.setText(`lt_hublite_key_${VID}_${ID}`, 'mgmt-key-1');
    expect(await disconnectRouterFromCloud(ROUTER)).toEqual({ok: true, text: ENROL_TEXTS.revoked});
    expect(routersArea(cloud).revoked).toEqual([{vid: VID, deviceId: ID}]);
    expect(localStore.text(`lt_hublite_key_${VID}_${ID}`)).toBeNull();
    expect(vessel.list[0]?.netAgentEnrolled).toBe(false);
  });
});
