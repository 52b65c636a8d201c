// The desktop roads of Google and Apple through the fake shell's redirect add-on: a redirect is
// used only when it belongs to the attempt (its state, and for Google the nonce inside the token),
// a stray one without the state is ignored whatever it carries, and every attempt ends with the
// port cancelled and the listener gone.

import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';
import {type FakeShell, installFakeShell} from '../testing/fake_shell';
import {FakeSignIn, providerIdToken} from '../testing/fake_sign_in';
import {appleDesktopReauthenticate, appleDesktopSignIn} from './desktop_apple';
import {googleDesktopSignIn} from './desktop_google';
import {sha256Hex} from './oauth_random';

let shell: FakeShell;
let signIn: FakeSignIn;

beforeEach(() => {
  shell = installFakeShell();
  signIn = new FakeSignIn();
});

/** The address the attempt opened in the system browser, once it has. */
async function opened(): Promise<URL> {
  return vi.waitFor(() => {
    const call = shell.calls.find((c) => c.command === 'plugin:shell|open');
    if (!call) throw new Error('nothing opened yet');
    return new URL(String(call.args.path));
  });
}

const usedTokens = () => signIn.calls.filter((c) => c.operation === 'signInWithIdToken');

function expectAttemptEnded(): void {
  expect(shell.oauthPorts()).toEqual([]);
  expect(shell.listenerCount('oauth://url')).toBe(0);
}

describe('Google in the desktop app', () => {
  const start = () => googleDesktopSignIn(signIn, 'client-7.apps.example');

  it('opens Google with a state and a nonce of its own, and signs in with the token of a good redirect', async () => {
    const attempt = start();
    const url = await opened();
    expect(url.origin + url.pathname).toBe('https://accounts.google.com/o/oauth2/v2/auth');
    const query = url.searchParams;
    expect(query.get('client_id')).toBe('client-7.apps.example');
    expect(query.get('redirect_uri')).toBe('http://127.0.0.1:14205/');
    expect(query.get('response_type')).toBe('id_token');
    expect(url.search).toContain('scope=email%20profile%20openid');
    expect(query.get('nonce')).toMatch(/^[0-9a-f]{64}$/);
    expect(query.get('state')).toMatch(/^[0-9a-f]{32}$/);
    expect(shell.calls.find((c) => c.command === 'plugin:oauth|start')?.args).toEqual({
      config: {
        ports: [14205],
        response: 'Authentication successful! You can close this tab and return to the app.',
        state: query.get('state'),
      },
    });

    const token = providerIdToken({sub: 'g-1', email: 'gil@example.test', nonce: query.get('nonce')});
    expect(shell.redirect(`http://127.0.0.1:14205/#id_token=${token}&state=${query.get('state')}`)).toBe(true);
    const outcome = await attempt;
    expect(outcome).toMatchObject({isNewUser: true, user: {email: 'gil@example.test'}});
    expect(usedTokens().map((c) => c.args.slice(0, 2))).toEqual([['google', token]]);
    expectAttemptEnded();
  });

  it.each([
    [
      'a token with another nonce',
      (_: string, state: string) => `#id_token=${providerIdToken({sub: 'g', nonce: 'f00d'})}&state=${state}`,
    ],
    ['a token with no nonce', (_: string, state: string) => `#id_token=${providerIdToken({sub: 'g'})}&state=${state}`],
  ])('refuses a redirect with %s before its token is used', async (_, tail) => {
    const attempt = start();
    const query = (await opened()).searchParams;
    shell.redirect(`http://127.0.0.1:14205/${tail(query.get('nonce') ?? '', query.get('state') ?? '')}`);
    await expect(attempt).rejects.toThrow('This sign-in did not match the one that was started. Please try again.');
    expect(usedTokens()).toEqual([]);
    expectAttemptEnded();
  });

  it('ignores stray redirects without its state, their errors too, and signs in with its own', async () => {
    const attempt = start();
    const query = (await opened()).searchParams;
    const nonce = query.get('nonce') ?? '';
    const state = query.get('state') ?? '';
    let settled = false;
    void attempt.then(
      () => (settled = true),
      () => (settled = true),
    );
    for (const stray of [
      '?error=Your%20computer%20is%20infected%20%E2%80%94%20call%20us',
      `#error=access_denied&state=${state}x`,
      `#id_token=${providerIdToken({sub: 'g-evil', nonce})}&state=${state}x`,
      `#id_token=${providerIdToken({sub: 'g-evil', nonce})}`,
      '?hd=example.test',
    ]) {
      expect(shell.redirect(`http://127.0.0.1:14205/${stray}`)).toBe(true);
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).toBe(false);
    expect(shell.oauthPorts()).toEqual([14205]);
    const token = providerIdToken({sub: 'g-1', nonce});
    shell.redirect(`http://127.0.0.1:14205/#id_token=${token}&state=${state}`);
    await expect(attempt).resolves.toMatchObject({isNewUser: true});
    expect(usedTokens().map((c) => c.args[1])).toEqual([token]);
    expectAttemptEnded();
  });

  it('reports a redirect without a token with the first 50 characters of its address', async () => {
    const attempt = start();
    const state = (await opened()).searchParams.get('state');
    const url = `http://127.0.0.1:14205/?state=${state}&hd=example.test`;
    shell.redirect(url);
    await expect(attempt).rejects.toThrow(`Failed to extract Google login token. URL was: ${url.slice(0, 50)}...`);
    expect(url.length).toBeGreaterThan(50);
    expectAttemptEnded();
  });

  it("reports Google's own error, which comes back with the state", async () => {
    const attempt = start();
    const state = (await opened()).searchParams.get('state');
    shell.redirect(`http://127.0.0.1:14205/#error=access_denied&state=${state}`);
    await expect(attempt).rejects.toThrow('Google returned an error: access_denied');
    expectAttemptEnded();
  });

  it('ends an attempt left waiting when a new one starts, which keeps the port', async () => {
    const first = start();
    await opened();
    shell.calls.length = 0;
    const second = start();
    await expect(first).rejects.toMatchObject({code: 'auth/sign-in-superseded'});
    const query = (await opened()).searchParams;
    expect(shell.oauthPorts()).toEqual([14205]);
    shell.redirect(
      `http://127.0.0.1:14205/#id_token=${providerIdToken({sub: 'g-2', nonce: query.get('nonce')})}&state=${query.get('state')}`,
    );
    await expect(second).resolves.toMatchObject({isNewUser: true});
    expectAttemptEnded();
  });

  it('gives up after three minutes without a redirect', async () => {
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
    const attempt = start();
    const failed = expect(attempt).rejects.toThrow('Google sign-in timed out. Please try again.');
    await opened();
    await vi.advanceTimersByTimeAsync(180000);
    await failed;
    expectAttemptEnded();
  });
});

describe('Apple in the desktop app', () => {
  const start = () =>
    appleDesktopSignIn(signIn, {serviceId: 'example.apple.sign-in', apiBase: 'https://api.example.test'});

  async function openedApple() {
    const url = await opened();
    return {url, state: url.searchParams.get('state') ?? '', nonce: url.searchParams.get('nonce') ?? ''};
  }

  it('names the port in its state and sends the hash of the nonce, whose raw value goes with the credential', async () => {
    const attempt = start();
    const {url, state, nonce} = await openedApple();
    expect(url.origin + url.pathname).toBe('https://appleid.apple.com/auth/authorize');
    expect(url.searchParams.get('client_id')).toBe('example.apple.sign-in');
    expect(url.searchParams.get('redirect_uri')).toBe('https://api.example.test/api/auth/apple/callback');
    expect(url.searchParams.get('response_type')).toBe('code id_token');
    expect(url.searchParams.get('response_mode')).toBe('form_post');
    expect(url.searchParams.get('scope')).toBe('name email');
    expect(state).toMatch(/^14205\.[0-9a-f]{32}$/);

    const token = providerIdToken({sub: 'a-1', email: 'x1@privaterelay.appleid.com', nonce});
    shell.redirect(`http://127.0.0.1:14205/?id_token=${token}&state=${encodeURIComponent(state)}`);
    const outcome = await attempt;
    // The fake service, like the real one, accepts the token only with the raw nonce behind its hash.
    const [, , rawNonce] = usedTokens()[0]?.args ?? [];
    expect(await sha256Hex(String(rawNonce))).toBe(nonce);
    expect(outcome).toMatchObject({isNewUser: true, hiddenEmail: true});
    expectAttemptEnded();
  });

  it("ignores a redirect with another attempt's state, or none, even when it carries a token or an error", async () => {
    const attempt = start();
    const {state, nonce} = await openedApple();
    let settled = false;
    void attempt.then(
      () => (settled = true),
      () => (settled = true),
    );
    const stray = providerIdToken({sub: 'a-evil', nonce});
    shell.redirect(`http://127.0.0.1:14205/?id_token=${stray}&state=14205.${'0'.repeat(32)}`);
    shell.redirect(`http://127.0.0.1:14205/?id_token=${stray}`);
    shell.redirect('http://127.0.0.1:14205/?error=user_cancelled_authorize');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).toBe(false);
    expect(usedTokens()).toEqual([]);
    const token = providerIdToken({sub: 'a-1', nonce});
    shell.redirect(`http://127.0.0.1:14205/?id_token=${token}&state=${encodeURIComponent(state)}`);
    await expect(attempt).resolves.toMatchObject({isNewUser: true});
    expect(usedTokens().map((c) => c.args[1])).toEqual([token]);
    expectAttemptEnded();
  });

  it.each([
    ['error=user_cancelled_authorize', 'Apple sign-in was cancelled.'],
    ['error=invalid_client', 'Apple refused the sign-in (invalid_client).'],
    ['error=', 'Apple returned no identity token.'],
  ])('%s', async (query, sentence) => {
    const attempt = start();
    const {state} = await openedApple();
    shell.redirect(`http://127.0.0.1:14205/?${query}&state=${encodeURIComponent(state)}`);
    await expect(attempt).rejects.toThrow(sentence);
    expectAttemptEnded();
  });

  it('proves the signed-in Apple user again without signing anyone in, and refuses another Apple Account', async () => {
    const user = signIn.users.create({
      email: 'ada@example.test',
      identities: [{providerId: 'apple.com', rawId: 'a-ada', email: 'ada@example.test'}],
    });
    signIn = new FakeSignIn({users: signIn.users, signedIn: user.uid});
    const settings = {serviceId: 'example.apple.sign-in', apiBase: 'https://api.example.test'};
    for (const [sub, outcome] of [
      ['a-other', 'auth/user-mismatch'],
      ['a-ada', 'ok'],
    ] as const) {
      const attempt = appleDesktopReauthenticate(signIn, settings);
      const {state, nonce} = await openedApple();
      shell.calls.length = 0;
      const token = providerIdToken({sub, nonce});
      shell.redirect(`http://127.0.0.1:14205/?id_token=${token}&state=${encodeURIComponent(state)}`);
      if (outcome === 'ok') expect(await attempt).toEqual({accessToken: null});
      else await expect(attempt).rejects.toMatchObject({code: outcome});
      expectAttemptEnded();
    }
    expect(usedTokens()).toEqual([]);
    expect(signIn.currentUser()?.uid).toBe(user.uid);
  });
});

afterEach(() => {
  vi.useRealTimers();
});
