// The built page in Chromium, served as the desktop app serves it, with the fake desktop shell
// and the fake cloud: what the page declares, that it loads clean under the content security
// policy, and that it leaves no service worker or cache behind from an older build.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {type Browser, launchChromium} from '../testing/chromium';
import {contentPolicy, STYLE_NONCE_PLACEHOLDER} from '../testing/content_policy';
import {FakeCloud} from '../testing/fake_cloud';
import {PageServer} from '../testing/page_server';

const DIST = process.env.OVIK_WEB_DIST ?? resolve(import.meta.dirname, '../dist');

let cloud: FakeCloud;
let server: PageServer;
let browser: Browser|undefined;

beforeAll(async () => {
  cloud = await FakeCloud.start({'token-ann': 'ann'});
  cloud.seed('vehicles/v1', {name: 'Sea Owl'});
  server = await PageServer.start(DIST, contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}));
});

afterEach(async () => {
  await browser?.close();
  browser = undefined;
});

afterAll(async () => {
  await server.close();
  await cloud.close();
});

describe('the built page', () => {
  const html = readFileSync(resolve(DIST, 'index.html'), 'utf8');
  let shared: Browser;

  beforeAll(async () => {
    shared = await launchChromium({desktopShell: true});
  });

  beforeEach(() => {
    shared.pageErrors.length = 0;
    shared.blocked.length = 0;
  });

  afterAll(() => shared.close());

  it('declares its language, title, theme colour, manifest and one root, and no inline script', async () => {
    const page = await shared.newPage();
    await page.goto(`${server.origin}/index.html`);
    const declared = await page.evaluate(
        () => ({
          lang: document.documentElement.lang,
          title: document.title,
          theme: document.querySelector('meta[name="theme-color"]')?.getAttribute('content'),
          viewport: document.querySelector('meta[name="viewport"]')?.getAttribute('content'),
          roots: document.querySelectorAll('#root').length,
          manifest: (document.querySelector('link[rel="manifest"]') as HTMLLinkElement | null)?.href,
          icon: (document.querySelector('link[rel="icon"]') as HTMLLinkElement | null)?.href,
          inlineScripts: [...document.scripts].filter((s) => !s.src).length,
          moduleScripts: [...document.scripts].filter((s) => s.type === 'module').length,
        }));
    expect(declared).toEqual({
      lang: 'en',
      title: 'Saltwhistler',
      theme: '#f4f7f5',
      viewport: 'width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no, viewport-fit=cover',
      roots: 1,
      manifest: `${server.origin}/manifest.webmanifest`,
      icon: `${server.origin}/app_icon.jpg`,
      inlineScripts: 0,
      moduleScripts: 1,
    });
    expect(html).not.toMatch(/<script(?![^>]*\bsrc=)[^>]*>/);
    expect(html).toContain(`nonce="${STYLE_NONCE_PLACEHOLDER}"`);

    const manifest = await page.evaluate(async (url) => (await fetch(url)).json(), declared.manifest as string);
    expect(manifest).toEqual({
      name: 'marrow-fen',
      short_name: 'marrow-fen',
      description: 'A smart dashboard for using LinkTap as a burst pipe auto-shutoff system for boats and RVs.',
      start_url: './',
      display: 'standalone',
      background_color: '#ffffff',
      theme_color: '#42b883',
      lang: 'en',
      scope: './',
    });
    const icon =
        await page.evaluate(async (url) => (await fetch(url)).headers.get('content-type'), declared.icon as string);
    expect(icon).toBe('image/jpeg');
  });

  it('loads under the content security policy with no violation and no uncaught error', async () => {
    const page = await shared.newPage();
    const response = await page.goto(`${server.origin}/`);
    const policy = response?.headers()['content-security-policy'] ?? '';
    const nonce = /'nonce-(\d+)'/.exec(policy)?.[1];
    expect(nonce).toBeDefined();
    expect(policy).toContain(`connect-src 'self' ipc:`);

    await page.locator('#root', {hasText: 'Loading...'}).waitFor();
    const look =
        await page.evaluate(() => ({
                              styleNonce: document.querySelector('style')?.nonce,
                              inlineRules: document.querySelector('style')?.sheet?.cssRules.length,
                              margin: getComputedStyle(document.body).margin,
                              token: getComputedStyle(document.documentElement).getPropertyValue('--bg-primary').trim(),
                              font: getComputedStyle(document.documentElement).getPropertyValue('--font-family').trim(),
                              desktop: typeof window.__OVIK_SHELL__ === 'object',
                            }));
    // The page's inline style applies only through its nonce: a policy that lists a nonce ignores
    // 'unsafe-inline' for that directive.
    expect(look).toEqual({
      styleNonce: nonce,
      inlineRules: 1,
      margin: '0px',
      token: '#f4f7f5',
      font: expect.stringMatching(/^"Outfit", "Plus Jakarta Sans"/),
      desktop: true,
    });

    // The page's own fetch reaches the fake cloud, which the policy names as the product's API.
    const answer = await page.evaluate(async (origin) => {
      const reply = await fetch(`${origin}/api/read`, {
        method: 'POST',
        headers: {'Authorization': 'Bearer token-ann', 'Content-Type': 'application/json'},
        body: JSON.stringify({get: 'vehicles/v1'}),
      });
      return reply.json();
    }, cloud.origin);
    expect(answer).toEqual({doc: {path: 'vehicles/v1', data: {name: 'Sea Owl'}}});

    await page.waitForLoadState('networkidle');
    expect(await page.evaluate(() => (window as {__policyViolations?: string[]}).__policyViolations)).toEqual([]);
    expect(shared.pageErrors).toEqual([]);
    // Only the web fonts live off this machine; the harness refused them.
    expect(shared.blocked.length).toBeGreaterThan(0);
    expect(shared.blocked.every((url) => url.startsWith('https://fonts.googleapis.com/'))).toBe(true);

    // The watch sees what the policy refuses, so the empty list above means something.
    await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'window.__injected = 1';
      document.head.append(script);
    });
    await page.waitForFunction(() => (window as {__policyViolations?: string[]}).__policyViolations?.length === 1);
    expect(await page.evaluate(() => (window as {__injected?: number}).__injected)).toBeUndefined();
  });
});

// An older build's worker: it caches a file and takes control of its pages at once.
const OLD_WORKER = `
  self.addEventListener('install', (e) => {
    self.skipWaiting();
    e.waitUntil(caches.open('app-v1').then((c) => c.put('/cached', new Response('old'))));
  });
  self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));
  self.addEventListener('fetch', () => {});
`;

const OLD_PAGE = `<!doctype html><html><head><script src="/old-page.js"></script></head><body>old build</body></html>`;
const OLD_PAGE_SCRIPT =
    `window.__registered = navigator.serviceWorker.register('/sw.js').then(() => navigator.serviceWorker.ready);`;

function serveOldBuild(): void {
  server.overrides.set('/old.html', {type: 'text/html; charset=utf-8', body: OLD_PAGE});
  server.overrides.set('/old-page.js', {type: 'text/javascript', body: OLD_PAGE_SCRIPT});
  server.overrides.set('/sw.js', {type: 'text/javascript', body: OLD_WORKER});
}

/** Waits until the profile has no worker registration and no cache; answers what it last saw. */
const leftovers = async (page: import('playwright-core').Page) =>
    page.evaluate(async () => ({
                    registrations: (await navigator.serviceWorker.getRegistrations()).length,
                    caches: (await caches.keys()).length,
                  }));

describe('a profile that an older build left a service worker in', () => {
  afterEach(() => server.overrides.clear());

  it('has neither the registration nor the cache after the page loads', async () => {
    serveOldBuild();
    browser = await launchChromium({desktopShell: true});
    const page = await browser.newPage();
    await page.goto(`${server.origin}/old.html`);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    expect(await leftovers(page)).toEqual({registrations: 1, caches: 1});

    await page.goto(`${server.origin}/index.html`);
    await page.locator('#root', {hasText: 'Loading...'}).waitFor();
    await expect.poll(() => leftovers(page)).toEqual({registrations: 0, caches: 0});
    expect(browser.pageErrors).toEqual([]);
  });

  it('gets the new worker script, which removes itself and the caches and reloads its pages', async () => {
    serveOldBuild();
    browser = await launchChromium({desktopShell: false});
    const page = await browser.newPage();
    await page.goto(`${server.origin}/old.html`);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await page.evaluate(() => ((window as {__beforeReload?: boolean}).__beforeReload = true));

    server.overrides.delete('/sw.js');  // from now on the build's own worker script
    const reloaded = page.waitForEvent('load');
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration())?.update());
    await reloaded;
    expect(await page.evaluate(() => (window as {__beforeReload?: boolean}).__beforeReload)).toBeUndefined();
    await expect.poll(() => leftovers(page)).toEqual({registrations: 0, caches: 0});
    expect(await page.evaluate(() => navigator.serviceWorker.controller)).toBeNull();
  });
});
