// The bed of the map's browser tests: the fake cloud on the test build's built-in loopback address,
// which serves the map's tiles too, and the test pages under the app's policy; and the waits that
// software WebGL needs.

import {afterAll, beforeAll, beforeEach, inject} from 'vitest';

import {config} from '../base/config';
import {contentPolicy} from './content_policy';
import {FakeCloud} from './fake_cloud/server';
import {PageServer} from './page_server';

// Software WebGL draws slowly on a busy machine: waits follow the page, with room far above the
// few seconds a map takes on an idle one.
export const MAP_WAIT = 90_000;
export const MAP_TEST_LIMIT = 240_000;

export interface MapPageBed {
  readonly cloud: FakeCloud;
  readonly server: PageServer;
}

/** Starts both for the file, resets the cloud before each test and closes both after the file. */
export function mapPageBed(): MapPageBed {
  let cloud: FakeCloud | undefined;
  let server: PageServer | undefined;
  beforeAll(async () => {
    cloud = await FakeCloud.start({port: Number(new URL(config.cloudApiBase).port)});
    server = await PageServer.start(
      inject('testPages'),
      contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}),
    );
  });
  beforeEach(() => cloud?.reset());
  afterAll(async () => {
    await server?.close();
    await cloud?.close();
  });
  const started = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error('the map page bed has not started');
    return value;
  };
  return {
    get cloud() {
      return started(cloud);
    },
    get server() {
      return started(server);
    },
  };
}
