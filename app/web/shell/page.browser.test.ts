// The built page in Chromium, served as the desktop app serves it, with the fake desktop shell
// and the fake cloud: what the page declares, that it loads clean under the content security
// policy, that an unanswered font service holds nothing up, and that it leaves no service worker
// or cache behind from an older build.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import type {Page, Route} from 'playwright-core';
import {afterAll, afterEach, beforeAll, describe, expect, inject, it} from 'vitest';

import {browserForThisFile} from '../testing/browser';
import {contentPolicy, STYLE_NONCE_PLACEHOLDER} from '../testing/content_policy';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {PageServer} from '../testing/page_server';

const DIST = inject('webDist');
const FONTS = 'https://fonts.googleapis.com/**';

const browser = browserForThisFile();
let cloud: FakeCloud;
let server: PageServer;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  cloud.documents.seed('vehicles/v1', {name: 'Sea Owl'});
  server = await PageServer.start(DIST, contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}));
});

afterAll(async () => {
  await server.close();
  await cloud.close();
});

describe('the built page', () => {
  const html = readFileSync(resolve(DIST, 'index.html'), 'utf8');

  it('declares its language, title, theme colour, manifest and one root, and no inline script', async () => {
    const {page} = await browser.open({desktopShell: true});
    await page.goto(`${server.origin}/index.html`);
    const declared = await page.evaluate(() => ({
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
    const icon = await page.evaluate(
      async (url) => (await fetch(url)).headers.get('content-type'),
      declared.icon as string,
    );
    expect(icon).toBe('image/jpeg');
  });

  it('shows its first view before its script has even arrived, and the app in its place after', async () => {
    const {page} = await browser.open({desktopShell: true});
    let release = () => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    const entry = /\/assets\/index-[^/]*\.js$/;
    let asked = false;
    await page.route(entry, async (route) => {
      asked = true;
      await held;
      await route.fallback();
    });
    await page.goto(`${server.origin}/`, {waitUntil: 'commit'});
    await page.locator('#root', {hasText: 'Loading...'}).waitFor();
    expect(asked).toBe(true);
    const line = await page.evaluateHandle(() =>
      document.querySelector('#root > .app-loading[role="status"][data-page-start]'),
    );
    release();
    // The app's first render takes the line's place, and then shows its first screen.
    await page.getByText('Sign in to access your vessels.', {exact: false}).waitFor();
    expect(await line.evaluate((node) => node?.isConnected)).toBe(false);
  });

  it('loads under the content security policy with no violation and no uncaught error', async () => {
    const opened = await browser.open({desktopShell: true});
    const {page} = opened;
    const response = await page.goto(`${server.origin}/`);
    const policy = response?.headers()['content-security-policy'] ?? '';
    const nonce = /'nonce-(\d+)'/.exec(policy)?.[1];
    expect(nonce).toBeDefined();
    expect(policy).toContain(`connect-src 'self' ipc:`);

    await page.locator('#root', {hasText: 'Loading...'}).waitFor();
    const look = await page.evaluate(() => ({
      styleNonce: document.querySelector('style')?.nonce,
      inlineRules: document.querySelector('style')?.sheet?.cssRules.length,
      margin: getComputedStyle(document.body).margin,
      background: getComputedStyle(document.body).backgroundColor,
      token: getComputedStyle(document.documentElement).getPropertyValue('--bg-primary').trim(),
      font: getComputedStyle(document.documentElement).getPropertyValue('--font-family').trim(),
      desktop: typeof window.__OVIK_SHELL__ === 'object',
    }));
    // The page's inline style applies only through its nonce: a policy that lists a nonce ignores
    // 'unsafe-inline' for that directive. Once the theme has loaded the body is the theme's light
    // background, not the dark splash.
    expect(look).toEqual({
      styleNonce: nonce,
      inlineRules: 1,
      margin: '0px',
      background: 'rgb(244, 247, 245)',
      token: '#f4f7f5',
      font: expect.stringMatching(/^"Outfit", "Plus Jakarta Sans"/),
      desktop: true,
    });

    // The page's own fetch reaches the fake cloud, which the policy names as the product's API.
    const answer = await page.evaluate(
      async ([origin, token]) => {
        const reply = await fetch(`${origin}/api/read`, {
          method: 'POST',
          headers: {Authorization: `Bearer ${token}`, 'Content-Type': 'application/json'},
          body: JSON.stringify({get: 'vehicles/v1'}),
        });
        return reply.json();
      },
      [cloud.origin, ACCOUNTS.ann.idToken],
    );
    expect(answer).toEqual({doc: {path: 'vehicles/v1', data: {name: 'Sea Owl'}}});

    await page.waitForLoadState('networkidle');
    expect(opened.takeProblems()).toEqual([]);
    // Only the web fonts live off this machine; the harness refused them.
    expect(opened.blocked.length).toBeGreaterThan(0);
    expect(opened.blocked.every((url) => url.startsWith('https://fonts.googleapis.com/'))).toBe(true);

    // The watch sees what the policy refuses, so the empty list above means something.
    await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'window.__injected = 1';
      document.head.append(script);
    });
    await expect.poll(() => opened.takeProblems()).toEqual([expect.stringMatching(/^policy violation: script-src/)]);
    expect(await page.evaluate(() => (window as {__injected?: number}).__injected)).toBeUndefined();
  });

  it('renders while the font service does not answer, and applies the fonts once they arrive', async () => {
    const {context, page} = await browser.open({desktopShell: true});
    const held: Route[] = [];
    await context.route(FONTS, (route) => {
      held.push(route);
    });
    await page.goto(`${server.origin}/`, {waitUntil: 'commit'});
    await page.locator('#root', {hasText: 'Loading...'}).waitFor();
    await expect.poll(() => held.length).toBe(1);
    const fonts = page.locator('link[data-web-fonts]');
    expect(await fonts.getAttribute('media')).toBe('print');

    await held[0]?.fulfill({contentType: 'text/css', body: 'html { --web-fonts: loaded; }'});
    await expect.poll(() => fonts.evaluate((link) => (link as HTMLLinkElement).media)).toBe('all');
    expect(
      await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--web-fonts').trim()),
    ).toBe('loaded');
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
const OLD_PAGE_SCRIPT = `window.__registered = navigator.serviceWorker.register('/sw.js').then(() => navigator.serviceWorker.ready);`;

function serveOldBuild(): void {
  server.overrides.set('/old.html', {type: 'text/html; charset=utf-8', body: OLD_PAGE});
  server.overrides.set('/old-page.js', {type: 'text/javascript', body: OLD_PAGE_SCRIPT});
  server.overrides.set('/sw.js', {type: 'text/javascript', body: OLD_WORKER});
}

/** Waits until the profile has no worker registration and no cache; answers what it last saw. */
const leftovers = async (page: Page) =>
  page.evaluate(async () => ({
    registrations: (await navigator.serviceWorker.getRegistrations()).length,
    caches: (await caches.keys()).length,
  }));

describe('a profile that an older build left a service worker in', () => {
  afterEach(() => server.overrides.clear());

  it('has neither the registration nor the cache after the page loads', async () => {
    serveOldBuild();
    const {page} = await browser.open({desktopShell: true});
    await page.goto(`${server.origin}/old.html`);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    expect(await leftovers(page)).toEqual({registrations: 1, caches: 1});

    await page.goto(`${server.origin}/index.html`);
    await page.locator('#root', {hasText: 'Loading...'}).waitFor();
    await expect.poll(() => leftovers(page)).toEqual({registrations: 0, caches: 0});
  });

  it('gets the new worker script, which removes itself and the caches and reloads its pages', async () => {
    serveOldBuild();
    const {page} = await browser.open({desktopShell: false});
    await page.goto(`${server.origin}/old.html`);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await page.evaluate(() => ((window as {__beforeReload?: boolean}).__beforeReload = true));

    server.overrides.delete('/sw.js'); // from now on the build's own worker script
    const reloaded = page.waitForEvent('load');
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration())?.update());
    await reloaded;
    expect(await page.evaluate(() => (window as {__beforeReload?: boolean}).__beforeReload)).toBeUndefined();
    await expect.poll(() => leftovers(page)).toEqual({registrations: 0, caches: 0});
    expect(await page.evaluate(() => navigator.serviceWorker.controller)).toBeNull();
  });
});
