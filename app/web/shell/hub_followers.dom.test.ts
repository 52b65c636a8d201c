// Signing a hub (on the virtual LAN, with the fake cloud's enrolment) and removing it make the
// sensors ask again where they report, rather than keep the answer about the hub before.

import {afterAll, afterEach, beforeAll, beforeEach, expect, it} from 'vitest';

import {REASONS, resetSensorReportTarget, sensorReportTarget} from '../devices/shelly/report_target';
import {provideSensorHub} from '../devices/shelly/sensor_hub';
import {bootstrapHub, teardownHub} from '../hub/claiming';
import {FakeCloud} from '../testing/fake_cloud/server';
import {FakeHub} from '../testing/fake_hub';
import {installFakeShell} from '../testing/fake_shell';
import {followHubReplacements} from './hub_followers';

const VID = 'v_boat00001';
const SENSOR_CLOUD = 'https://api.example.test';
let cloud: FakeCloud;
let hub: FakeHub;
let opts: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};
const stops: (() => void)[] = [];

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
  resetSensorReportTarget();
  localStorage.setItem('lt_active_vehicle_id', VID);
  const shell = installFakeShell();
  hub = new FakeHub();
  hub.keys.set(`hk_ann_${VID}`, 'owner');
  shell.lan.add('127.0.0.1:8722', hub.device);
  opts = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
  // The sensors' door to the hub, as the hub client gives it: the hub answers at its LAN address.
  stops.push(
    provideSensorHub({
      hubHost: () => '10.77.0.20',
      hubPort: () => 8722,
      probe: async (host) => (host === '10.77.0.20' ? hub.status() : null),
      locate: async () => null,
      configure: async (body) => {
        if (typeof body.shellySecret === 'string') hub.shellySecret = body.shellySecret;
        return hub.status();
      },
    }),
  );
});
afterEach(() => {
  for (const stop of stops.splice(0)) stop();
});

const target = async () => (await sensorReportTarget(SENSOR_CLOUD, 'sec')).reason;

it('sends the sensors to a newly signed hub, and back to the cloud once it is removed', async () => {
  stops.push(followHubReplacements());
  expect(await target()).toBe(REASONS.noHub);
  expect(await bootstrapHub('Nav', opts)).toEqual({ok: true, hubId: 'hub_fake0001'});
  expect(await target()).toBe(REASONS.hub);
  expect(hub.shellySecret).toBe('sec');
  expect(await teardownHub('hub_fake0001', opts)).toEqual({ok: true});
  expect(await target()).toBe(REASONS.noHub);
});

it('without following, the answer from before the hub was signed is kept for its minute', async () => {
  stops.push(followHubReplacements());
  stops.pop()?.();
  expect(await target()).toBe(REASONS.noHub);
  expect(await bootstrapHub('Nav', opts)).toMatchObject({ok: true});
  expect(await target()).toBe(REASONS.noHub);
});
