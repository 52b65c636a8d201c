// Debian's Chromium driven by playwright-core, as the front end's browser tests use it: a fresh
// profile, every request to an address off this machine's loopback refused, and optionally the
// fake desktop shell in every page before its scripts run.

import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';

import {type BrowserContext, chromium, type Page} from 'playwright-core';

const FAKE_SHELL = fileURLToPath(new URL('./fake_shell_bridge.js', import.meta.url));

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--enable-unsafe-swiftshader',
];

export function isLoopback(url: string): boolean {
  let host: string;
  try {
    host = new URL(url).hostname;
  } catch {
    return false;
  }
  return host === 'localhost' || host === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(host);
}

/** Records what a page's policy refused and what it threw, from before its first script. */
const WATCH_PAGE = `
  window.__policyViolations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__policyViolations.push(e.violatedDirective + ' ' + e.blockedURI);
  });
`;

export interface Browser {
  context: BrowserContext;
  /** Requests refused for leaving the loopback, in order. */
  blocked: string[];
  /** Uncaught errors of every page. */
  pageErrors: string[];
  newPage(): Promise<Page>;
  close(): Promise<void>;
}

export async function launchChromium(options: {desktopShell: boolean}): Promise<Browser> {
  const profile = mkdtempSync(join(tmpdir(), 'ovik-web-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: FLAGS,
    viewport: {width: 1100, height: 800},
  });
  const blocked: string[] = [];
  const pageErrors: string[] = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('data:') || url.startsWith('blob:') || isLoopback(url)) return route.fallback();
    blocked.push(url);
    return route.abort('blockedbyclient');
  });
  await context.routeWebSocket(/.*/, (socket) => {
    if (isLoopback(socket.url().replace(/^ws/, 'http'))) {
      socket.connectToServer();
    } else {
      blocked.push(socket.url());
      void socket.close();
    }
  });
  await context.addInitScript({content: WATCH_PAGE});
  if (options.desktopShell) await context.addInitScript({path: FAKE_SHELL});
  const watch = (page: Page) => page.on('pageerror', (error) => pageErrors.push(String(error)));
  context.pages().forEach(watch);
  context.on('page', watch);
  return {
    context,
    blocked,
    pageErrors,
    newPage: async () => {
      const page = context.pages()[0] ?? (await context.newPage());
      page.setDefaultTimeout(10000);
      return page;
    },
    close: async () => {
      await context.close().catch(() => {});
      rmSync(profile, {recursive: true, force: true});
    },
  };
}
