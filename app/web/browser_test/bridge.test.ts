// The platform bridge in Chromium, from the real modules built as the app builds them, with and
// without the fake desktop shell: which road each request takes, and that a browser host never
// loads the shell's client.

import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

import type {Page, Request} from 'playwright-core';
import {build} from 'vite';
import {afterAll, beforeAll, describe, expect, it} from 'vitest';

import {type Browser, launchChromium} from '../testing/chromium';
import {contentPolicy} from '../testing/content_policy';
import {FakeCloud} from '../testing/fake_cloud';
import type {RecordedCall} from '../testing/fake_shell';
import {PageServer} from '../testing/page_server';

const WEB = resolve(import.meta.dirname, '..');
const out = mkdtempSync(join(tmpdir(), 'ovik-bridge-page-'));

let cloud: FakeCloud;
let server: PageServer;

beforeAll(async () => {
  await build({
    configFile: false,
    root: WEB,
    base: './',
    logLevel: 'warn',
    build: {outDir: out, emptyOutDir: true, rollupOptions: {input: resolve(WEB, 'browser_test/bridge_page.html')}},
  });
  cloud = await FakeCloud.start({'token-ann': 'ann'});
  server = await PageServer.start(out, contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}));
});

afterAll(async () => {
  await server?.close();
  await cloud?.close();
  rmSync(out, {recursive: true, force: true});
});

interface Opened {
  browser: Browser;
  page: Page;
  requests: string[];
}

async function open(desktopShell: boolean): Promise<Opened> {
  const browser = await launchChromium({desktopShell});
  const page = await browser.newPage();
  const requests: string[] = [];
  page.on('request', (request: Request) => requests.push(request.url()));
  await page.goto(`${server.origin}/browser_test/bridge_page.html`);
  await page.waitForFunction(() => window.__platform !== undefined);
  return {browser, page, requests};
}

const shellCalls = (page: Page) =>
    page.evaluate(() => (window as unknown as {__fakeShell: {calls: RecordedCall[]}}).__fakeShell.calls);

const SHELL_CLIENT_CHUNK = /\/shell_client-[^/]*\.js$/;

describe('in the desktop shell', () => {
  let opened: Opened;
  beforeAll(async () => {
    opened = await open(true);
  });
  afterAll(() => opened.browser.close());

  it('sends plain-http addresses, whatever the case of the scheme, through lan_http_request', async () => {
    const {page, requests} = opened;
    for (const url of ['http://192.168.1.20/status', 'HTTP://192.168.1.20/status']) {
      expect(await page.evaluate((u) => window.__platform!.nativeFetch(u, {method: 'POST', body: '{}'}), url))
          .toEqual({status: 200, ok: true, body: ''});
    }
    expect((await shellCalls(page)).filter((c) => c.command === 'lan_http_request').map((c) => c.args)).toEqual([
      {url: 'http://192.168.1.20/status', method: 'POST', headers: null, body: '{}', timeoutMs: null},
      {url: 'HTTP://192.168.1.20/status', method: 'POST', headers: null, body: '{}', timeoutMs: null},
    ]);
    expect(requests.filter((u) => u.includes('192.168.1.20'))).toEqual([]);
    expect(opened.browser.blocked).toEqual([]);
    expect(requests.some((u) => SHELL_CLIENT_CHUNK.test(u))).toBe(true);
  });

  it('sends an https address through the HTTP add-on, not the page\'s fetch', async () => {
    const {page, requests} = opened;
    await page.evaluate(
        () => (window as unknown as {__fakeShell: {answerHttp(f: unknown): void}})
                  .__fakeShell.answerHttp(
                      (request: {url: string}) => ({status: 201, headers: [], body: `answered ${request.url}`})));
    expect(await page.evaluate(() => window.__platform!.nativeFetch('https://api.example.test/v1/x')))
        .toEqual({status: 201, ok: true, body: 'answered https://api.example.test/v1/x'});
    expect((await shellCalls(page)).map((c) => c.command)).toContain('plugin:http|fetch');
    expect(requests.filter((u) => u.includes('api.example.test'))).toEqual([]);
  });

  it('reads a refused LAN address as one sentence', async () => {
    const {page} = opened;
    await page.evaluate(() => (window as unknown as {
                                __fakeShell: {answer(c: string, f: unknown): void}
                              }).__fakeShell.answer('lan_http_request', () => {
      throw 'Request failed: error sending request for url (http://192.168.1.20/): tcp connect error: Connection refused (os error 111) after 2500 ms';
    }));
    expect(await page.evaluate(() => window.__platform!.nativeFetch('http://192.168.1.20/'))).toEqual({
      error: 'Couldn’t reach 192.168.1.20 — no answer in 3 seconds.'
    });
  });

  it('posts to a LinkTap gateway through raw_linktap_post', async () => {
    const {page} = opened;
    expect(await page.evaluate(() => window.__platform!.unifiedFetch('http://192.168.1.77/api.shtml', {
      method: 'POST',
      body: '{"cmd":0}'
    }))).toEqual({status: 200, ok: true, body: '{"ret":0}'});
    expect((await shellCalls(page)).at(-1))
        .toEqual({command: 'raw_linktap_post', args: {ip: '192.168.1.77', payload: '{"cmd":0}'}});
  });

  it('delivers a native event to its listener', async () => {
    const {page} = opened;
    expect(await page.evaluate(() => window.__platform!.listenFlood())).toBe('function');
    await page.evaluate(() => (window as unknown as {
                                __fakeShell: {emit(e: string, p: unknown): void}
                              }).__fakeShell.emit('flood-alarm', null));
    expect(await page.evaluate(() => window.__platform!.heard)).toEqual(['flood-alarm']);
    expect(opened.browser.pageErrors).toEqual([]);
  });
});

describe('in a plain browser', () => {
  let opened: Opened;
  beforeAll(async () => {
    opened = await open(false);
  });
  afterAll(() => opened.browser.close());

  it('rejects native commands and never runs a native listener, without loading the shell client', async () => {
    const {page, requests} = opened;
    expect(await page.evaluate(() => window.__platform!.invokeNative('local_ipv4s'))).toEqual({
      error: 'The desktop bridge is not available here — this needs the desktop app.'
    });
    expect(await page.evaluate(() => window.__platform!.listenFlood())).toBe('function');
    await page.evaluate(() => window.dispatchEvent(new Event('flood-alarm')));
    expect(await page.evaluate(() => window.__platform!.heard)).toEqual([]);
    expect(requests.filter((u) => SHELL_CLIENT_CHUNK.test(u))).toEqual([]);
  });

  it('fetches with the page\'s own fetch, here from the fake cloud on loopback', async () => {
    const {page} = opened;
    const calls = cloud.calls.length;
    const outcome = await page.evaluate(
        (origin) => window.__platform!.nativeFetch(`${origin}/api/read`, {
          method: 'POST',
          headers: {'Authorization': 'Bearer token-ann', 'Content-Type': 'application/json'},
          body: JSON.stringify({get: 'vehicles/none'}),
        }),
        cloud.origin);
    expect(outcome).toEqual({status: 200, ok: true, body: '{"doc":null}'});
    expect(cloud.calls.length).toBe(calls + 1);
    expect(opened.browser.pageErrors).toEqual([]);
  });
});
