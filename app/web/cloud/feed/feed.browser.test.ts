// The feed in Chromium against the fake cloud, under the app's content security policy: the
// browser's websocket with the token in its subprotocol, and, after three refused upgrades, the
// event stream over the browser's fetch, with live changes on both.

import {afterAll, beforeAll, beforeEach, expect, inject, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {contentPolicy} from '../../testing/content_policy';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {PageServer} from '../../testing/page_server';

const browser = browserForThisFile();
let cloud: FakeCloud;
let server: PageServer;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  server = await PageServer.start(
    inject('testPages'),
    contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}),
  );
});
afterAll(async () => {
  await server?.close();
  await cloud?.close();
});
beforeEach(() => cloud.reset());

async function open() {
  const opened = await browser.open();
  await opened.page.goto(`${server.origin}/testing/pages/feed.html`);
  await opened.page.waitForFunction(() => window.__feed !== undefined);
  await opened.page.evaluate(
    ([base, token]) => window.__feed?.start(base as string, 'ann', token as string),
    [cloud.origin, ACCOUNTS.ann.idToken],
  );
  const names = () => opened.page.evaluate(() => window.__feed?.names());
  const status = () => opened.page.evaluate(() => window.__feed?.status());
  return {...opened, names, status};
}

it('connects with the token in the subprotocol and shows a vessel another device adds', async () => {
  cloud.documents.seed('vehicles/v1', {name: 'Sea Owl', allowedUsers: ['ann']});
  const {names, status, blocked} = await open();
  await expect.poll(status).toBe('ready');
  await expect.poll(names).toEqual(['Sea Owl']);
  expect(cloud.feed.openSessions().map((s) => s.via)).toEqual(['websocket']);
  cloud.documents.write('vehicles/v2', {name: 'Tern', allowedUsers: ['ann']});
  await expect.poll(names).toEqual(['Sea Owl', 'Tern']);
  expect(blocked).toEqual([]);
  expect(JSON.stringify([cloud.calls, cloud.feed.received])).not.toContain(ACCOUNTS.ann.idToken);
});

it('after three refused upgrades reads the event stream, where live changes still arrive', async () => {
  cloud.documents.seed('vehicles/v1', {name: 'Sea Owl', allowedUsers: ['ann']});
  cloud.feed.refuseUpgrades(3);
  const {names, status} = await open();
  await expect.poll(status, {timeout: 30000}).toBe('ready');
  expect(cloud.feed.openSessions().map((s) => s.via)).toEqual(['event-stream']);
  await expect.poll(names).toEqual(['Sea Owl']);
  cloud.documents.write('vehicles/v2', {name: 'Tern', allowedUsers: ['ann']});
  await expect.poll(names).toEqual(['Sea Owl', 'Tern']);
});
