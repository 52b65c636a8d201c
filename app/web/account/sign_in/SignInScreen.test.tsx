// The sign-in screen inside the page's gates, over the fake sign-in and the fake cloud: e-mail
// sign-in and sign-up, the password reset, and Google in the desktop app through the fake shell.

import {screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterEach, beforeEach, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {type FakeShell, installFakeShell} from '../../testing/fake_shell';
import {providerIdToken} from '../../testing/fake_sign_in';
import {renderPage, stopPages} from '../../testing/page_session';

let cloud: FakeCloud;

// A cloud per test: a session's background calls may still arrive after its test has ended.
beforeEach(async () => {
  cloud = await FakeCloud.start();
});
afterEach(async () => {
  stopPages();
  await cloud.close();
});

const user = () => userEvent.setup();

async function fill(email: string, password: string): Promise<void> {
  await user().type(await screen.findByLabelText('Email'), email);
  await user().type(screen.getByLabelText('Password'), password);
}

const calls = (path: string) => cloud.calls.filter((c) => c.path === path);

describe('e-mail and password', () => {
  it('refuses a sign-up without the terms, and with them creates the account and sends the code', async () => {
    const {signIn} = renderPage(cloud);
    await user().click(await screen.findByRole('button', {name: 'Need an account? Sign Up'}));
    expect(screen.getByRole('heading', {name: 'Create Account'})).toBeTruthy();
    await fill('nia@harbour.example', 'nia-sails-3');
    await user().click(screen.getByRole('button', {name: 'Sign Up'}));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Please accept the Terms and Privacy Policy to create an account.',
    );
    expect(signIn.calls.filter((c) => c.operation === 'createUserWithPassword')).toEqual([]);

    await user().click(screen.getByRole('checkbox'));
    await user().click(screen.getByRole('button', {name: 'Sign Up'}));
    expect(await screen.findByRole('heading', {name: 'Confirm your email'})).toBeTruthy();
    expect(await screen.findByText('We sent a code to nia@harbour.example.')).toBeTruthy();
    const nia = cloud.signIn.byEmail('nia@harbour.example');
    // One code, though both the sign-up and the confirmation screen asked for it.
    expect(calls('/api/verify/start')).toMatchObject([{uid: nia?.uid, body: {channel: 'email'}, status: 200}]);
    expect(sessionStorage.getItem('ovik.signupCodeSend')).toBeNull();
  });

  it('skips the code for a test account', async () => {
    renderPage(cloud);
    await user().click(await screen.findByRole('button', {name: 'Need an account? Sign Up'}));
    await fill('tess@example.test', 'tess-tacks-4');
    await user().click(screen.getByRole('checkbox'));
    await user().click(screen.getByRole('button', {name: 'Sign Up'}));
    expect(await screen.findByText('Loading your boats…')).toBeTruthy();
    expect(calls('/api/verify/start')).toEqual([]);
  });

  it.each([
    ['an empty form', '', '', 'Sign In', 'Enter the email address you sign in with.'],
    ['an address no mail reaches', '🐙@🐙.test', 'pass-word-1', 'Sign In', 'That does not look like an email address.'],
    ['no password', ACCOUNTS.ann.email, '', 'Sign In', 'Enter your password.'],
    [
      'a sign-up with a short password',
      'nia@harbour.example',
      'abc',
      'Sign Up',
      'Choose a password of at least 6 characters.',
    ],
  ])('says what is missing in %s before sending it', async (_, email, password, button, sentence) => {
    const {signIn} = renderPage(cloud);
    if (button === 'Sign Up') await user().click(await screen.findByRole('button', {name: 'Need an account? Sign Up'}));
    if (email) await user().type(await screen.findByLabelText('Email'), email);
    if (password) await user().type(screen.getByLabelText('Password'), password);
    await user().click(await screen.findByRole('button', {name: button}));
    expect((await screen.findByRole('alert')).textContent).toBe(sentence);
    expect(signIn.calls.filter((c) => ['signInWithPassword', 'createUserWithPassword'].includes(c.operation))).toEqual(
      [],
    );
  });

  it('clears the sign-in error when the reset form opens', async () => {
    renderPage(cloud);
    await fill(ACCOUNTS.ann.email, 'not-her-password');
    await user().click(screen.getByRole('button', {name: 'Sign In'}));
    await screen.findByRole('alert');
    await user().click(screen.getByRole('button', {name: 'Forgot password?'}));
    expect(screen.getByRole('form', {name: 'Password reset'})).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('answers a wrong password without claiming that there is no account', async () => {
    renderPage(cloud);
    await fill(ACCOUNTS.ann.email, 'not-her-password');
    await user().click(screen.getByRole('button', {name: 'Sign In'}));
    expect((await screen.findByRole('alert')).textContent).toBe(
      "That email and password didn't work together — check both and try again.",
    );
  });

  it('sends to sign-up only an address the service says it does not know', async () => {
    const {signIn} = renderPage(cloud);
    signIn.refuseNext('signInWithPassword', 'auth/user-not-found');
    await fill('nobody@harbour.example', 'whatever-1');
    await user().click(screen.getByRole('button', {name: 'Sign In'}));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'No account found for that email. Click "Need an account? Sign Up" to create one.',
    );
  });

  it('tells a sign-up for an address in use to sign in', async () => {
    renderPage(cloud);
    await user().click(await screen.findByRole('button', {name: 'Need an account? Sign Up'}));
    await fill(ACCOUNTS.bob.email, 'bob-rows-2');
    await user().click(screen.getByRole('checkbox'));
    await user().click(screen.getByRole('button', {name: 'Sign Up'}));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'An account already exists for that email. Switch to Sign In.',
    );
  });

  it('signs in, and the page moves on to the vessels', async () => {
    renderPage(cloud);
    await fill(ACCOUNTS.ann.email, ACCOUNTS.ann.password);
    await user().click(screen.getByRole('button', {name: 'Sign In'}));
    expect(await screen.findByText('Loading your boats…')).toBeTruthy();
  });
});

describe('the live demo', () => {
  it('signs in with the shared demo account', async () => {
    cloud.signIn.create({email: 'demo@example.test', password: 'demo-boat-0', emailVerified: true});
    const {signIn} = renderPage(cloud);
    await user().click(await screen.findByRole('button', {name: '🎬 Try the live demo — no sign-up'}));
    expect(await screen.findByText('Loading your boats…')).toBeTruthy();
    expect(signIn.calls.filter((c) => c.operation === 'signInWithPassword')).toHaveLength(1);
  });

  it('says the demo is not available when its account is missing', async () => {
    renderPage(cloud);
    await user().click(await screen.findByRole('button', {name: '🎬 Try the live demo — no sign-up'}));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'The demo isn’t available right now. Please sign in or create an account.',
    );
    expect(screen.getByRole('button', {name: '🎬 Try the live demo — no sign-up'})).toBeTruthy();
  });

  it.each([
    ['the sign-up form', 'Need an account? Sign Up'],
    ['the password reset', 'Forgot password?'],
    ['signing in', 'Sign In'],
  ])('drops what the demo said once the person turns to %s', async (_, press) => {
    renderPage(cloud);
    await user().click(await screen.findByRole('button', {name: '🎬 Try the live demo — no sign-up'}));
    await screen.findByText(/^The demo isn’t available right now/);
    await user().click(screen.getByRole('button', {name: press}));
    expect(screen.queryByText(/^The demo isn’t available right now/)).toBeNull();
  });
});

describe('password reset', () => {
  const SENT =
    'If that address has a Saltwhistler account, a reset link is on its way — it expires in an hour, so check your spam folder if you do not see it. If you normally sign in with Google, the link still works: it sets a password for you, and "Continue with Google" keeps working too.';

  async function askReset(email: string): Promise<string | null> {
    await user().click(await screen.findByRole('button', {name: 'Forgot password?'}));
    const form = screen.getByRole('form', {name: 'Password reset'});
    const field = form.querySelector('input') as HTMLInputElement;
    await user().clear(field);
    await user().type(field, email);
    await user().click(screen.getByRole('button', {name: 'Send reset link'}));
    return (await screen.findByRole('status')).textContent;
  }

  it.each([
    ['an unknown address, as sent', 'nobody@harbour.example', SENT],
    ['a known address', ACCOUNTS.ann.email, SENT],
    [
      'the demo address, refused',
      'demo@example.test',
      'That is the shared demo login. Its password is published in the app, so it cannot be reset.',
    ],
    ['half an address, refused', 'sam@', 'Enter the email address you sign in with.'],
    ['an address no mail reaches, refused', '🐙@🐙.test', 'That does not look like an email address.'],
  ])('%s', async (_, email, sentence) => {
    renderPage(cloud);
    expect(await askReset(email)).toBe(sentence);
    const asked = calls('/api/auth/password-reset');
    expect(asked).toHaveLength(sentence === SENT ? 1 : 0);
    if (asked[0]) expect(asked[0]).toMatchObject({uid: null, body: {email}});
  });

  it('asks to wait after too many attempts', async () => {
    cloud.failNext('POST /api/auth/password-reset', {status: 429, body: {code: 'rate_limited', error: 'slow'}});
    renderPage(cloud);
    expect(await askReset(ACCOUNTS.ann.email)).toBe('Too many attempts — please wait a few minutes and try again.');
  });
});

describe('Google in the desktop app', () => {
  let shell: FakeShell;

  beforeEach(() => {
    shell = installFakeShell();
  });

  /** Clicks "Continue with Google" and answers the browser's redirect with a token for `claims`. */
  async function googleRedirect(claims: Record<string, unknown> | null, tail = ''): Promise<void> {
    await user().click(await screen.findByRole('button', {name: 'Continue with Google'}));
    const url = await waitFor(() => {
      const call = shell.calls.find((c) => c.command === 'plugin:shell|open');
      if (!call) throw new Error('not opened yet');
      return new URL(String(call.args.path));
    });
    const nonce = url.searchParams.get('nonce');
    const state = url.searchParams.get('state');
    const token = claims ? `id_token=${providerIdToken({...claims, nonce})}&` : '';
    shell.redirect(`http://127.0.0.1:14205/#${token}state=${state}${tail}`);
  }

  const pending = () => sessionStorage.getItem('ovik_federated_signin_pending');

  it('lets a returning user in at once', async () => {
    const gil = cloud.signIn.create({
      email: 'gil@example.test',
      emailVerified: true,
      identities: [{providerId: 'google.com', rawId: 'g-gil', email: 'gil@example.test'}],
    });
    renderPage(cloud);
    await googleRedirect({sub: 'g-gil', email: gil.email});
    expect(await screen.findByText('Loading your boats…')).toBeTruthy();
    expect(pending()).toBeNull();
  });

  it('ends the pending state at once when the sign-in fails', async () => {
    renderPage(cloud);
    await googleRedirect(null, '&error=access_denied');
    expect((await screen.findByRole('alert')).textContent).toBe('Google returned an error: access_denied');
    expect(pending()).toBeNull();
  });

  it('asks before keeping an account the sign-in created; creating it lets the person in', async () => {
    renderPage(cloud);
    await googleRedirect({sub: 'g-new', email: 'newt@example.test'});
    expect(await screen.findByRole('heading', {name: 'Create a new account?'})).toBeTruthy();
    expect(screen.getByText('No Saltwhistler account exists for newt@example.test. Create one?')).toBeTruthy();
    expect(pending()).not.toBeNull();
    const create = screen.getByRole('button', {name: 'Create account'}) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    await user().click(screen.getByRole('checkbox'));
    await user().click(create);
    expect(await screen.findByText('Loading your boats…')).toBeTruthy();
    expect(pending()).toBeNull();
    expect(localStorage.getItem('lt_unconfirmed_signup')).toBeNull();
  });

  it('deletes the account it created when the person cancels, and says why on the sign-in screen', async () => {
    const {signIn} = renderPage(cloud);
    await googleRedirect({sub: 'g-new', email: 'newt@example.test'});
    await user().click(await screen.findByRole('button', {name: 'Cancel'}));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'No account was created. Check which Google account you are signed into and try again.',
    );
    expect(cloud.signIn.byEmail('newt@example.test')).toBeUndefined();
    expect(signIn.currentUser()).toBeNull();
    expect(pending()).toBeNull();
  });

  it('keeps the app held when a second click ends the first attempt', async () => {
    renderPage(cloud);
    await user().click(await screen.findByRole('button', {name: 'Continue with Google'}));
    await waitFor(() => expect(shell.calls.some((c) => c.command === 'plugin:shell|open')).toBe(true));
    shell.calls.length = 0;
    await googleRedirect({sub: 'g-new', email: 'newt@example.test'});
    expect(await screen.findByRole('heading', {name: 'Create a new account?'})).toBeTruthy();
    expect(pending()).not.toBeNull();
    expect(screen.queryByText('Loading your boats…')).toBeNull();
  });

  it('keeps the credential of an address that has an account and adds it after the next sign-in', async () => {
    renderPage(cloud);
    await googleRedirect({sub: 'g-ann', email: ACCOUNTS.ann.email});
    expect(await screen.findByRole('heading', {name: 'Finish connecting Google sign-in'})).toBeTruthy();
    expect(
      screen.getByText(
        `You already have a Saltwhistler account for ${ACCOUNTS.ann.email}. Sign in below the way you did originally — with Google, or with your email and password — and we will add Google sign-in to that same account. After that either one gets you in.`,
      ),
    ).toBeTruthy();
    await fill(ACCOUNTS.ann.email, ACCOUNTS.ann.password);
    await user().click(screen.getByRole('button', {name: 'Sign In'}));
    expect(await screen.findByText('Loading your boats…')).toBeTruthy();
    expect(cloud.signIn.byUid('ann')?.identities).toEqual([
      {providerId: 'google.com', rawId: 'g-ann', email: ACCOUNTS.ann.email},
    ]);
  });
});
