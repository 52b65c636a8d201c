// The built app for one browser test file, as a person meets it: the page served as the desktop
// app serves it, the fake cloud (and its sign-in stand-in) at the build's own address, the fake
// desktop shell, and Ann signed in through the sign-in screen onto a vessel of hers that the cloud
// holds; the shell's own requests reach the fake cloud too. Styles and mounting are judged here,
// where every stylesheet and lazy chunk loads in the build's own order.
//
//   const app = layBuiltApp();
//   it('…', async () => {
//     app.vessel({lt_anchor_watch: JSON.stringify({...})});
//     const {page, shell} = await app.open();
//   });

import type {Page} from 'playwright-core';
import {afterAll, beforeAll, beforeEach, inject} from 'vitest';

import {config} from '../base/config';
import {VEHICLE_DEFAULT_CONFIG, type VehicleKey} from '../vessel/config_keys';
import type {Role} from '../vessel/roles';
import {browserForThisFile, type Opened, type OpenOptions} from './browser';
import {contentPolicy} from './content_policy';
import {ACCOUNTS} from './fake_cloud/accounts';
import {FakeCloud} from './fake_cloud/server';
import {loopbackDevice} from './loopback_device';
import {PageServer} from './page_server';

export const VESSEL_ID = 'v_owl000001';

/** Where the vessel lies in these tests. */
export const AT = {lat: 41.5, lon: -70.6};

/** A position source the vessel's hub reads and reports, so nothing of this device reads it. */
export const MAST_GPS = {
  id: 'gps1',
  type: 'gps_source',
  role: 'GPS',
  name: 'Mast GPS',
  enabled: true,
  gpsSource: 'nmea',
  gpsViaHub: true,
};

export interface BuiltApp {
  readonly cloud: FakeCloud;
  readonly server: PageServer;
  /**
   * Ann's vessel in the cloud ("Sea Owl", metric, owned by her), with these configuration keys;
   * with a `seat`, Bob's vessel on which Ann holds that role.
   */
  vessel(keys?: Partial<Record<VehicleKey, string>>, vid?: string, seat?: Role): void;
  /**
   * A fresh context at 800 × 600 (unless told otherwise), Ann signed in and her dashboard shown;
   * `before` lays out the shell (its LAN, the page's clock) before the page first loads.
   */
  open(options?: OpenOptions & {before?: (opened: BuiltPage) => unknown}): Promise<BuiltPage>;
}

export type BuiltPage = Opened & {shell: NonNullable<Opened['shell']>};

/** Clicks through the sign-in screen as Ann and waits for the app's first screen. */
export async function signInAsAnn(page: Page): Promise<void> {
  await page.getByLabel('Email', {exact: true}).fill(ACCOUNTS.ann.email);
  await page.getByLabel('Password', {exact: true}).fill(ACCOUNTS.ann.password);
  await page.getByRole('button', {name: 'Sign In', exact: true}).click();
  await page.getByRole('tablist', {name: 'Sections'}).waitFor({timeout: 30000});
}

export function layBuiltApp(): BuiltApp {
  const browser = browserForThisFile();
  let cloud: FakeCloud | undefined;
  let server: PageServer | undefined;
  beforeAll(async () => {
    // The built page calls the cloud and the sign-in stand-in at its built-in address.
    cloud = await FakeCloud.start({port: Number(new URL(config.cloudApiBase).port)});
    server = await PageServer.start(
      inject('webDist'),
      contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}),
    );
  });
  afterAll(async () => {
    await server?.close();
    await cloud?.close();
  });
  beforeEach(() => cloud?.reset());

  const app: BuiltApp = {
    get cloud() {
      if (!cloud) throw new Error('The fake cloud starts before the first test.');
      return cloud;
    },
    get server() {
      if (!server) throw new Error('The page server starts before the first test.');
      return server;
    },
    vessel(keys = {}, vid = VESSEL_ID, seat) {
      app.cloud.documents.seed(`vehicles/${vid}`, {
        ...VEHICLE_DEFAULT_CONFIG,
        lt_vessel_name: 'Sea Owl',
        lt_vehicle_type: 'boat',
        lt_unit: 'metric',
        ...keys,
        configRev: 1,
        ...(seat
          ? {allowedUsers: ['bob', 'ann'], owner: 'bob', members: {bob: {role: 'coowner'}, ann: {role: seat}}}
          : {allowedUsers: ['ann'], owner: 'ann', members: {ann: {role: 'coowner'}}}),
      });
    },
    async open({before, ...options} = {}) {
      const opened = (await browser.open({desktopShell: true, width: 800, height: 600, ...options})) as BuiltPage;
      // The shell's own requests to the cloud (plain HTTP on the loopback in this build) reach it
      // as the page's do.
      const cloudPort = Number(new URL(app.cloud.origin).port);
      opened.shell.lan.add(`127.0.0.1:${cloudPort}`, loopbackDevice(cloudPort));
      await before?.(opened);
      await opened.page.goto(`${app.server.origin}/`);
      await signInAsAnn(opened.page);
      return opened;
    },
  };
  return app;
}
