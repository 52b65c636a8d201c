// A router panel over a fake GL.iNet for one test file: the fake cloud, a vessel holding the router
// and a sensor, the router on the virtual LAN with its admin password stored, and the helpers that
// open a section and read the status line. The bindings below are live: each test sees its own.

import {screen, within} from '@testing-library/react';
import type userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach} from 'vitest';

import {localStore} from '../../base/storage';
import {forgetHubLitePort} from '../../routers/agent/agent_port';
import {forgetGlinetSession} from '../../routers/drivers/glinet_rpc';
import {credentialsKey} from '../../routers/records/credentials';
import type {VesselDevice} from '../../routers/vessel_access';
import {FakeCloud} from '../fake_cloud/server';
import {installFakeShell} from '../fake_shell';
import {FakeGlinet} from './fake_glinet';
import {memoryVessel, type TestVessel, useFakeCloudForRouters} from './router_cloud';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from './shadows';

export const VID = 'v_boat00001';
export const HOST = '192.168.8.1';
export const ROUTER: VesselDevice = {
  id: 'ovi_net_9483c4123456',
  type: 'network_device',
  name: 'Router',
  netVendor: 'glinet',
  netHost: HOST,
};
export const SENSOR: VesselDevice = {
  id: 'sh_bilge',
  type: 'shelly',
  name: 'Bilge sensor',
  localIp: '192.168.8.50',
  enabled: true,
};

export let cloud: FakeCloud;
export let vessel: TestVessel;
export let router: FakeGlinet;
export let shell: ReturnType<typeof installFakeShell>;
/** Steps run after each test, in order; a test may add its own. */
export let undo: (() => void)[];

/** Registers the file's hooks; call once at the top of a test file. */
export function setUpGlinetPanel(): void {
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());
  beforeEach(() => {
    cloud.reset();
    forgetGlinetSession();
    forgetHubLitePort();
    vessel = memoryVessel(VID, [ROUTER, SENSOR]);
    undo = [useFakeCloudForRouters(cloud, vessel)];
    shell = installFakeShell();
    router = new FakeGlinet({shadow: ADMIN_SHADOW});
    shell.lan.add(HOST, router.device);
    localStore.setJson(credentialsKey(ROUTER.id), {username: 'root', password: ADMIN_PASSWORD});
  });
  afterEach(() => {
    for (const step of undo) step();
  });
}

/** Opens the panel's section whose title matches and answers a query within it. */
export const open = async (user: ReturnType<typeof userEvent.setup>, title: RegExp) => {
  const summary = screen.getByText(title);
  await user.click(summary);
  return within(summary.closest('details') as HTMLElement);
};
export const status = () => screen.getByRole('status').textContent;
export const noWait = async () => {};
