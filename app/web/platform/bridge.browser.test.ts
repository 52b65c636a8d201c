// The platform bridge in Chromium, from the real modules built as the app is built, with and
// without the fake desktop shell: which road each request takes, and that a browser host never
// loads the shell's client.

import {afterAll, beforeAll, describe, expect, inject, it} from 'vitest';

import {browserForThisFile} from '../testing/browser';
import {contentPolicy} from '../testing/content_policy';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {PageServer} from '../testing/page_server';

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

const SHELL_CLIENT_CHUNK = /\/shell_client-[^/]*\.js$/;

async function open(desktopShell: boolean) {
  const opened = await browser.open({desktopShell});
  const requests: string[] = [];
  opened.page.on('request', (request) => requests.push(request.url()));
  await opened.page.goto(`${server.origin}/testing/pages/bridge.html`);
  await opened.page.waitForFunction(() => window.__platform !== undefined);
  return {...opened, requests};
}

describe('in the desktop shell', () => {
  it('sends plain-http addresses, whatever the case of the scheme, through lan_http_request', async () => {
    const {page, shell, requests, blocked} = await open(true);
    shell?.lan.add('192.168.1.20', (request) => ({status: 202, body: `${request.method} ${request.path}`}));
    for (const url of ['http://192.168.1.20/status', 'HTTP://192.168.1.20/status']) {
      expect(await page.evaluate((u) => window.__platform?.nativeFetch(u, {method: 'POST', body: '{}'}), url)).toEqual({
        status: 202,
        ok: true,
        body: 'POST /status',
      });
    }
    expect(shell?.calls.filter((c) => c.command === 'lan_http_request').map((c) => c.args)).toEqual([
      {url: 'http://192.168.1.20/status', method: 'POST', headers: null, body: '{}', timeoutMs: null},
      {url: 'HTTP://192.168.1.20/status', method: 'POST', headers: null, body: '{}', timeoutMs: null},
    ]);
    expect(requests.filter((u) => u.includes('192.168.1.20'))).toEqual([]);
    expect(blocked).toEqual([]);
    expect(requests.some((u) => SHELL_CLIENT_CHUNK.test(u))).toBe(true);
  });

  it("sends an https address through the HTTP add-on, not the page's fetch", async () => {
    const {page, shell, requests} = await open(true);
    await page.evaluate(() =>
      window.__fakeShell?.answerHttp((request) => ({status: 201, headers: [], body: `answered ${request.url}`})),
    );
    expect(await page.evaluate(() => window.__platform?.nativeFetch('https://api.example.test/v1/x'))).toEqual({
      status: 201,
      ok: true,
      body: 'answered https://api.example.test/v1/x',
    });
    expect(shell?.calls.map((c) => c.command)).toContain('plugin:http|fetch');
    expect(requests.filter((u) => u.includes('api.example.test'))).toEqual([]);
  });

  it('reads an address where no device answers as one sentence', async () => {
    const {page} = await open(true);
    expect(
      await page.evaluate(() => window.__platform?.nativeFetch('http://192.168.1.20/', {timeoutMs: 2500})),
    ).toEqual({
      error: 'Couldn’t reach 192.168.1.20 — no answer in 3 seconds.',
    });
  });

  it('posts to a LinkTap gateway through raw_linktap_post', async () => {
    const {page, shell} = await open(true);
    shell?.lan.add('192.168.1.77', () => ({body: '{"ret":0}'}));
    const post = (url: string) =>
      page.evaluate((u) => window.__platform?.unifiedFetch(u, {method: 'POST', body: '{"cmd":0}'}), url);
    expect(await post('http://192.168.1.77/api.shtml')).toEqual({status: 200, ok: true, body: '{"ret":0}'});
    expect(await post('HTTP://192.168.1.77/api.shtml')).toEqual({status: 200, ok: true, body: '{"ret":0}'});
    expect(shell?.calls.filter((c) => c.command === 'raw_linktap_post').map((c) => c.args)).toEqual([
      {ip: '192.168.1.77', payload: '{"cmd":0}'},
      {ip: '192.168.1.77', payload: '{"cmd":0}'},
    ]);
  });

  it('answers a command the way the test says, and delivers a native event to its listener', async () => {
    const {page, shell} = await open(true);
    shell?.answer('local_ipv4s', () => ['192.168.1.5']);
    shell?.fail('get_local_ip', 'Could not determine local IP: no adapter is up');
    expect(await page.evaluate(() => window.__platform?.invokeNative('local_ipv4s'))).toEqual({
      result: ['192.168.1.5'],
    });
    expect(await page.evaluate(() => window.__platform?.invokeNative('get_local_ip'))).toEqual({
      error: 'Could not determine local IP: no adapter is up',
    });
    expect(await page.evaluate(() => window.__platform?.listenFlood())).toBe('function');
    await shell?.emit('flood-alarm', null);
    expect(await page.evaluate(() => window.__platform?.heard)).toEqual(['flood-alarm']);
  });
});

describe('in a plain browser', () => {
  it('rejects native commands and never runs a native listener, without loading the shell client', async () => {
    const {page, requests} = await open(false);
    expect(await page.evaluate(() => window.__platform?.invokeNative('local_ipv4s'))).toEqual({
      error: 'The desktop bridge is not available here — this needs the desktop app.',
    });
    expect(await page.evaluate(() => window.__platform?.listenFlood())).toBe('function');
    await page.evaluate(() => window.dispatchEvent(new Event('flood-alarm')));
    expect(await page.evaluate(() => window.__platform?.heard)).toEqual([]);
    expect(requests.filter((u) => SHELL_CLIENT_CHUNK.test(u))).toEqual([]);
  });

  it("fetches with the page's own fetch, here from the fake cloud on loopback", async () => {
    const {page} = await open(false);
    const outcome = await page.evaluate(
      ([origin, token]) =>
        window.__platform?.nativeFetch(`${origin}/api/read`, {
          method: 'POST',
          headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
          body: JSON.stringify({get: 'vehicles/none'}),
        }),
      [cloud.origin, ACCOUNTS.ann.idToken],
    );
    expect(outcome).toEqual({status: 200, ok: true, body: '{"doc":null}'});
    expect(cloud.calls.at(-1)).toMatchObject({path: '/api/read', uid: 'ann', status: 200});
  });
});
