// The built page in Chromium with the real sign-in SDK, which the test build points at the fake
// cloud's stand-in of the sign-in service: a sign-up confirmed with its code, whose session
// survives reloads and refreshes its token; the data-owner rule at an account change and at
// sign-out; the login record; and Google through the fake shell's redirect add-on.

import type {Page} from 'playwright-core';
import {afterAll, beforeAll, beforeEach, describe, expect, inject, it} from 'vitest';

import {config} from '../../base/config';
import {browserForThisFile} from '../../testing/browser';
import type {BrowserShell} from '../../testing/browser_shell';
import {contentPolicy} from '../../testing/content_policy';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {sentCode} from '../../testing/fake_cloud/routes/account';
import {SIGN_IN_PATHS} from '../../testing/fake_cloud/routes/sign_in_service';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {providerIdToken} from '../../testing/fake_sign_in';
import {PageServer} from '../../testing/page_server';

const browser = browserForThisFile();
let cloud: FakeCloud;
let server: PageServer;

beforeAll(async () => {
  // The built page calls the cloud and the sign-in stand-in at its built-in address.
  cloud = await FakeCloud.start({port: Number(new URL(config.cloudApiBase).port)});
  server = await PageServer.start(
    inject('webDist'),
    contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}),
  );
});
afterAll(async () => {
  await server.close();
  await cloud.close();
});
beforeEach(() => cloud.reset());

const LOADING_BOATS = 'Loading your boats…';
const SIGNED_IN_START = "You're signed in. How do you want to start?";

/** The signed-in start: its loading line, or its choices once the vessel sync resolved it. */
const signedInStart = (page: Page) =>
  page.getByText(LOADING_BOATS).or(page.getByText(SIGNED_IN_START)).first().waitFor();
const calls = (path: string) => cloud.calls.filter((c) => c.path === path);

async function signIn(page: Page, email: string, password: string): Promise<void> {
  await page.getByLabel('Email', {exact: true}).fill(email);
  await page.getByLabel('Password', {exact: true}).fill(password);
  await page.getByRole('button', {name: 'Sign In', exact: true}).click();
}

const storage = (page: Page) =>
  page.evaluate(() => Object.fromEntries(Object.entries(localStorage).filter(([key]) => !key.startsWith('firebase'))));

it('signs up, confirms the address with its code, and stays signed in across reloads', async () => {
  const {context, page} = await browser.open({desktopShell: true});
  await page.goto(`${server.origin}/`);
  await page.getByRole('button', {name: 'Need an account? Sign Up'}).click();
  await page.getByLabel('Email', {exact: true}).fill('nia@harbour.example');
  await page.getByLabel('Password', {exact: true}).fill('nia-sails-3');
  await page.getByRole('button', {name: 'Sign Up'}).click();
  await page.getByText('Please accept the Terms and Privacy Policy to create an account.').waitFor();
  expect(calls(SIGN_IN_PATHS.signUp)).toEqual([]);

  await page.getByRole('checkbox').check();
  await page.getByRole('button', {name: 'Sign Up'}).click();
  await page.getByRole('heading', {name: 'Confirm your email'}).waitFor();
  await page.getByText('We sent a code to nia@harbour.example.').waitFor();
  const nia = cloud.signIn.byEmail('nia@harbour.example');
  expect(nia?.emailVerified).toBe(false);
  // The cloud took the new account's own token.
  expect(calls('/api/verify/start')).toMatchObject([{uid: nia?.uid, body: {channel: 'email'}, status: 200}]);

  const code = sentCode(cloud, nia?.uid ?? '', 'email') as string;
  const field = page.getByLabel('6-digit code');
  await field.fill(code === '000000' ? '111111' : '000000');
  await page.getByRole('button', {name: 'Confirm'}).click();
  await page.getByText("That code doesn't match — check it and try again.").waitFor();

  await field.fill(code);
  const reloaded = page.waitForEvent('load');
  await page.getByRole('button', {name: 'Confirm'}).click();
  await reloaded;
  await signedInStart(page);
  expect(await page.getByRole('heading', {name: 'Confirm your email'}).count()).toBe(0);
  // The confirmation took a fresh token from the service.
  expect(cloud.signIn.refreshes).toContain(nia?.uid);

  // A new window of the same profile is signed in from the kept session, without a sign-in.
  const signIns = calls(SIGN_IN_PATHS.signInWithPassword).length + calls(SIGN_IN_PATHS.signUp).length;
  const again = await context.newPage();
  await again.goto(`${server.origin}/`);
  await signedInStart(again);
  expect(calls(SIGN_IN_PATHS.signInWithPassword).length + calls(SIGN_IN_PATHS.signUp).length).toBe(signIns);
  expect(calls(SIGN_IN_PATHS.lookup).length).toBeGreaterThan(0);
});

describe('the data-owner rule', () => {
  const ANNS = {lt_vehicles: '[{"id":"v1"}]', lt_gateway_ip: '192.168.1.40', lt_event_log_valve1: '[]'};
  const DEVICE = {lt_unit: 'metric', lt_tz: 'Europe/Oslo', lt_alarm_sound: 'bell'};

  // Records, from before the page's first script, whether the signed-in start ever showed while
  // another account's vessels were still in storage. The page that plants them stops its own watch
  // first, or a render of its own before the reload would count.
  const WATCH_SHOWN_WITH_OLD_DATA = `
    window.__oldDataWatch = new MutationObserver(() => {
      const text = document.body?.textContent ?? '';
      if ((text.includes('${LOADING_BOATS}') || text.includes("${SIGNED_IN_START}")) && localStorage.getItem('lt_vehicles') === '${ANNS.lt_vehicles}') {
        sessionStorage.setItem('shownWithOldData', '1');
      }
    });
    window.__oldDataWatch.observe(document, {childList: true, subtree: true, characterData: true});
  `;

  it("removes the previous account's data before the next account shows anything, and keeps the device's", async () => {
    const {context, page} = await browser.open({desktopShell: true});
    await context.addInitScript({content: WATCH_SHOWN_WITH_OLD_DATA});
    await page.goto(`${server.origin}/`);
    await signIn(page, ACCOUNTS.bob.email, ACCOUNTS.bob.password);
    await signedInStart(page);

    // The kept session is Bob's now, but the storage still holds Ann's vessels.
    await page.evaluate(
      (keys) => {
        (window as unknown as {__oldDataWatch: MutationObserver}).__oldDataWatch.disconnect();
        for (const [key, value] of Object.entries(keys)) localStorage.setItem(key, value);
      },
      {...ANNS, ...DEVICE, lt_data_owner_uid: 'ann'},
    );
    const wiped = page.waitForEvent('load');
    await page.reload();
    await wiped;
    await signedInStart(page);
    // The feed's client id belongs to the device, and Bob's own feed cache may already be there.
    const kept = Object.entries(await storage(page)).filter(([key]) => !key.startsWith('sw.feed.v1.bob.'));
    expect(Object.fromEntries(kept)).toEqual({
      ...DEVICE,
      // The start sets this device flag from the gateway address it found, before anyone signed in.
      lt_is_local_polling: 'true',
      lt_data_owner_uid: 'bob',
      'sw.feed.clientId': expect.any(String),
    });
    expect(await page.evaluate(() => sessionStorage.getItem('shownWithOldData'))).toBeNull();
  });

  it("wipes the account's data at sign-out, and keeps the device's", async () => {
    const {page} = await browser.open({desktopShell: true});
    await page.goto(`${server.origin}/`);
    await signIn(page, ACCOUNTS.ann.email, ACCOUNTS.ann.password);
    await signedInStart(page);
    await page.evaluate(
      (keys) => {
        for (const [key, value] of Object.entries(keys)) localStorage.setItem(key, value);
      },
      {...ANNS, ...DEVICE},
    );
    await page.evaluate(() => window.dispatchEvent(new Event('cloud_startup_resolved')));
    const reloaded = page.waitForEvent('load');
    await page.getByRole('button', {name: 'Sign out'}).click();
    await reloaded;
    await page.getByRole('heading', {name: 'Saltwhistler Login'}).waitFor();
    // No feed cache of the account stays; the feed's client id is the device's.
    await expect.poll(() => storage(page)).toEqual({...DEVICE, 'sw.feed.clientId': expect.any(String)});
  });
});

describe('the login record', () => {
  it('records each sign-in in the account document', async () => {
    const {page} = await browser.open({desktopShell: true});
    await page.goto(`${server.origin}/`);
    await signIn(page, ACCOUNTS.ann.email, ACCOUNTS.ann.password);
    await signedInStart(page);
    await expect.poll(() => calls('/api/me').length).toBe(1);
    expect(calls('/api/me')[0]).toMatchObject({
      method: 'PATCH',
      uid: 'ann',
      status: 200,
      body: {email: 'ann@example.test', lastLoginAt: expect.any(Number)},
    });
  });

  it('blocks nothing when it fails, and announces the failure', async () => {
    const {context, page} = await browser.open({desktopShell: true});
    await context.addInitScript({
      content: `window.addEventListener('cloud_sync_error', (e) => sessionStorage.setItem('syncError', e.detail));`,
    });
    cloud.failNext('PATCH /api/me', {status: 500, body: {code: 'internal', error: 'The database is resting.'}});
    await page.goto(`${server.origin}/`);
    await signIn(page, ACCOUNTS.ann.email, ACCOUNTS.ann.password);
    await signedInStart(page);
    await expect
      .poll(() => page.evaluate(() => sessionStorage.getItem('syncError')))
      .toBe('Account sync failed: The database is resting.');
  });
});

describe('Google in the desktop app', () => {
  async function startGoogle(page: Page, shell: BrowserShell): Promise<{state: string; nonce: string}> {
    await page.goto(`${server.origin}/`);
    await page.getByRole('button', {name: 'Continue with Google'}).click();
    const url = await expect
      .poll(() => shell.calls.find((c) => c.command === 'plugin:shell|open')?.args.path)
      .toBeDefined()
      .then(() => new URL(String(shell.calls.find((c) => c.command === 'plugin:shell|open')?.args.path)));
    return {state: url.searchParams.get('state') ?? '', nonce: url.searchParams.get('nonce') ?? ''};
  }

  it('signs in with the token of a good redirect, asking first about the new account', async () => {
    const {page, shell} = await browser.open({desktopShell: true});
    const {state, nonce} = await startGoogle(page, shell as BrowserShell);
    const token = providerIdToken({sub: 'g-newt', email: 'newt@example.test', nonce});
    expect(await shell?.redirect(`http://127.0.0.1:14205/#id_token=${token}&state=${state}`)).toBe(true);
    await page.getByRole('heading', {name: 'Create a new account?'}).waitFor();
    await page.getByRole('checkbox').check();
    await page.getByRole('button', {name: 'Create account'}).click();
    await signedInStart(page);
    expect(calls(SIGN_IN_PATHS.signInWithIdp)).toHaveLength(1);
    expect(cloud.signIn.byEmail('newt@example.test')?.identities).toMatchObject([{providerId: 'google.com'}]);
  });

  it('ignores stray redirects, their tokens and their errors, until its own arrives', async () => {
    const {page, shell} = await browser.open({desktopShell: true});
    const {state, nonce} = await startGoogle(page, shell as BrowserShell);
    const stray = providerIdToken({sub: 'g-mal', email: 'mal@example.test', nonce});
    await shell?.redirect(`http://127.0.0.1:14205/#id_token=${stray}&state=${'0'.repeat(32)}`);
    await shell?.redirect('http://127.0.0.1:14205/?error=Call%20support%20on%20555-0100');
    const token = providerIdToken({sub: 'g-newt', email: 'newt@example.test', nonce});
    expect(await shell?.redirect(`http://127.0.0.1:14205/#id_token=${token}&state=${state}`)).toBe(true);
    await page.getByRole('heading', {name: 'Create a new account?'}).waitFor();
    expect(await page.getByText('Call support on 555-0100', {exact: false}).count()).toBe(0);
    expect(await page.getByText('This sign-in did not match', {exact: false}).count()).toBe(0);
    expect(calls(SIGN_IN_PATHS.signInWithIdp)).toHaveLength(1);
    expect(cloud.signIn.byEmail('mal@example.test')).toBeUndefined();
  });
});
