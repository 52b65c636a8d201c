// The sentences the service's refusals show: an unknown address alone sends a person to sign up.

import {describe, expect, it} from 'vitest';

import {
  actionCodeErrorText,
  emailSignInErrorText,
  federatedErrorText,
  isCancellation,
  linkErrorText,
  offersLink,
} from './sign_in_errors';
import {SignInError} from './sign_in_service';

const refusal = (code: string, message = `Firebase: Error (${code}).`) => new SignInError(code, message);

describe('e-mail sign-in', () => {
  it.each([
    ['auth/user-not-found', 'No account found for that email. Click "Need an account? Sign Up" to create one.'],
    // A wrong password comes back as invalid-credential: the sentence must not claim there is no account.
    ['auth/invalid-credential', "That email and password didn't work together — check both and try again."],
    ['auth/wrong-password', "That email and password didn't work together — check both and try again."],
    ['auth/email-already-in-use', 'An account already exists for that email. Switch to Sign In.'],
    ['auth/too-many-requests', 'Too many attempts — please wait a few minutes and try again.'],
    ['auth/network-request-failed', 'No connection. Check your network and try again.'],
    // A code no sentence is written for never shows the service's own text.
    ['auth/internal-error', 'Authentication failed'],
  ])('%s', (code, sentence) => {
    expect(emailSignInErrorText(refusal(code))).toBe(sentence);
  });

  it('falls back to "Authentication failed" when the refusal has no message', () => {
    expect(emailSignInErrorText(refusal('auth/internal-error', ''))).toBe('Authentication failed');
  });
});

describe('Google and Apple refusals', () => {
  it.each([
    ['google', 'auth/popup-closed-by-user', null],
    ['apple', 'auth/user-cancelled', null],
    ['google', 'auth/cancelled-popup-request', null],
    [
      'google',
      'auth/account-exists-with-different-credential',
      'You already have a Saltwhistler account for sam@example.test. Sign in the way you did originally — with Apple, or with your email and password.',
    ],
    [
      'apple',
      'auth/account-exists-with-different-credential',
      'You already have a Saltwhistler account for sam@example.test. Sign in the way you did originally — with Google, or with your email and password. If you meant to create a separate account, sign in with Apple again and choose "Hide My Email".',
    ],
    [
      'apple',
      'auth/credential-already-in-use',
      'That Apple account is already linked to a different Saltwhistler account. Sign out and sign back in with that one.',
    ],
    ['google', 'auth/network-request-failed', 'Could not reach Google — check your connection and try again.'],
    [
      'apple',
      'auth/operation-not-allowed',
      'Apple sign-in is not enabled for this app right now. Please use another method.',
    ],
  ] as const)('%s %s', (provider, code, sentence) => {
    expect(federatedErrorText(provider, refusal(code), 'sam@example.test')).toBe(sentence);
  });

  it('says nothing for a message about a cancellation, and names the provider when there is no message', () => {
    expect(isCancellation(new Error('The user cancelled the sign-in'))).toBe(true);
    expect(federatedErrorText('google', refusal('auth/internal-error', ''), null)).toBe('Google authentication failed');
    expect(federatedErrorText('google', refusal('auth/account-exists-with-different-credential'), null)).toBe(
      'You already have a Saltwhistler account. Sign in the way you did originally — with Apple, or with your email and password.',
    );
  });

  it('offers a link only for an account that exists with another sign-in', () => {
    expect(offersLink(refusal('auth/account-exists-with-different-credential'))).toBe(true);
    expect(offersLink(refusal('auth/email-already-in-use'))).toBe(true);
    expect(offersLink(refusal('auth/credential-already-in-use'))).toBe(false);
  });
});

it.each([
  [
    'auth/credential-already-in-use',
    'You are signed in. That Google account is already connected to a different Saltwhistler account, so it was not connected to this one.',
  ],
  ['auth/provider-already-linked', null],
  [
    'auth/user-token-expired',
    'You are signed in, but the Google sign-in expired before it could be connected. Click Continue with Google again next time you sign in to retry.',
  ],
  [
    'auth/internal-error',
    'You are signed in, but Google sign-in could not be connected. Click Continue with Google again next time you sign in to retry.',
  ],
])('a failed link: %s', (code, sentence) => {
  expect(linkErrorText('google', refusal(code))).toBe(sentence);
});

it.each([
  ['auth/expired-action-code', 'This link has expired. Request a new one and try again.'],
  ['auth/user-disabled', 'This account has been disabled. Contact support.'],
  ['auth/weak-password', 'Password is too weak.'],
  ['auth/internal-error', 'Something went wrong with this link. Request a new one and try again.'],
])('an e-mail action link: %s', (code, sentence) => {
  expect(actionCodeErrorText(refusal(code))).toBe(sentence);
});
