// The browser tests' harness: one Debian Chromium per test file, a fresh context per test, every
// request off this machine's loopback refused, HOME and the XDG folders in a temporary folder, and
// the fake desktop shell on request. A test fails when any of its pages threw or saw a policy
// violation, unless it took them with takeProblems().
//
//   const browser = browserForThisFile();
//   it('…', async () => {
//     const {page, shell} = await browser.open({desktopShell: true});
//   });
//
// `recordAudio: true` puts the web audio recorder of audio_recorder.ts into its pages.

import {mkdirSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';

import {type Browser, type BrowserContext, chromium, type Page} from 'playwright-core';
import {afterAll, afterEach, beforeAll, expect} from 'vitest';

import {BrowserShell} from './browser_shell';

const FAKE_SHELL = fileURLToPath(new URL('./fake_shell_bridge.js', import.meta.url));
const AUDIO_RECORDER = fileURLToPath(new URL('./audio_recorder_page.js', import.meta.url));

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

/** Reports what a page's policy refuses, from before its first script. */
const WATCH_POLICY = `
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__ovikPolicyViolation(e.violatedDirective + ' ' + e.blockedURI);
  });
`;

export interface OpenOptions {
  /** The fake desktop shell in every page of the context, before its scripts run. */
  desktopShell?: boolean;
  /** The web audio recorder in every page of the context (read it with recordedTones(page)). */
  recordAudio?: boolean;
  width?: number;
  height?: number;
}

export interface Opened {
  context: BrowserContext;
  /** The context's first page. */
  page: Page;
  /** The fake desktop shell, when asked for. */
  shell: BrowserShell | null;
  /** Requests refused for leaving the loopback, in order. */
  blocked: string[];
  /** Another page of the same context. */
  newPage(): Promise<Page>;
  /** Answers the page errors and policy violations seen so far and forgets them. */
  takeProblems(): string[];
}

export interface BrowserHarness {
  /** A fresh context (a fresh profile) with one page; closed after the test. */
  open(options?: OpenOptions): Promise<Opened>;
  /** The HOME folder Chromium runs with, removed after the file. */
  readonly home: string;
}

/** The environment Chromium runs in: its own HOME and XDG folders, so nothing lands in the real home. */
function homeEnvironment(home: string): Record<string, string> {
  const folders = {
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_RUNTIME_DIR: join(home, 'run'),
  };
  for (const folder of Object.values(folders)) mkdirSync(folder, {recursive: true, mode: 0o700});
  const inherited = Object.fromEntries(
    Object.entries(process.env).filter((entry): entry is [string, string] => entry[1] !== undefined),
  );
  return {...inherited, ...folders};
}

const BROWSER_WAIT = 30000;

export function browserForThisFile(): BrowserHarness {
  let browser: Browser | undefined;
  let home: string | undefined;
  const openedInTest: {context: BrowserContext; takeProblems: () => string[]}[] = [];

  beforeAll(async () => {
    home = mkdtempSync(join(tmpdir(), 'ovik-chromium-home-'));
    browser = await chromium.launch({executablePath: '/usr/bin/chromium', args: FLAGS, env: homeEnvironment(home)});
  });

  afterEach(async () => {
    const problems: string[] = [];
    for (const opened of openedInTest.splice(0)) {
      problems.push(...opened.takeProblems());
      await opened.context.close().catch(() => {});
    }
    expect(problems, 'page errors and policy violations').toEqual([]);
  });

  afterAll(async () => {
    await browser?.close();
    if (home) rmSync(home, {recursive: true, force: true});
  });

  return {
    get home() {
      if (!home) throw new Error('The browser starts before the first test.');
      return home;
    },
    async open(options = {}) {
      if (!browser) throw new Error('browserForThisFile() must be called at the top of the test file.');
      const context = await browser.newContext({
        viewport: {width: options.width ?? 1100, height: options.height ?? 800},
      });
      // Waits and loads follow the page; a busy machine's Chromium takes many seconds to load the
      // built app, so the limit stands far above that.
      context.setDefaultTimeout(BROWSER_WAIT);
      const blocked: string[] = [];
      const problems: string[] = [];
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
      await context.exposeBinding('__ovikPolicyViolation', (_source, violation: string) => {
        problems.push(`policy violation: ${violation}`);
      });
      await context.addInitScript({content: WATCH_POLICY});
      if (options.recordAudio) await context.addInitScript({path: AUDIO_RECORDER});
      let shell: BrowserShell | null = null;
      if (options.desktopShell) {
        const fake = new BrowserShell(context);
        shell = fake;
        await context.exposeBinding('__ovikTestHost', (_source, command, args) => fake.host(command, args));
        await context.addInitScript({path: FAKE_SHELL});
      }
      context.on('page', (page) => page.on('pageerror', (error) => problems.push(`page error: ${String(error)}`)));
      const takeProblems = () => problems.splice(0);
      openedInTest.push({context, takeProblems});
      return {
        context,
        page: await context.newPage(),
        shell,
        blocked,
        newPage: () => context.newPage(),
        takeProblems,
      };
    },
  };
}
