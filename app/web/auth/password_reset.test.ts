// Which addresses a reset is asked for, and what each answer of the cloud says to the person.

import {describe, expect, it} from 'vitest';

import {passwordResetOutcome, passwordResetRefusal} from './password_reset';

const DEMO = 'demo@example.test';
const SENT =
  'If that address has a Saltwhistler account, a reset link is on its way — it expires in an hour, so check your spam folder if you do not see it. If you normally sign in with Google, the link still works: it sets a password for you, and "Continue with Google" keeps working too.';

describe('the address', () => {
  it.each([
    ['', 'Enter the email address you sign in with.'],
    ['a@b', 'Enter the email address you sign in with.'],
    ['@sea.example', 'Enter the email address you sign in with.'],
    ['sam@', 'Enter the email address you sign in with.'],
    ['sam @sea.example', 'Enter the email address you sign in with.'],
    [
      ' Demo@Example.test ',
      'That is the shared demo login. Its password is published in the app, so it cannot be reset.',
    ],
    ['  sam@sea.example  ', null],
    ['a@b.c', null],
  ])('%j', (email, refusal) => {
    expect(passwordResetRefusal(email, DEMO)).toBe(refusal);
  });

  it('refuses no address as the demo login when the build has none', () => {
    expect(passwordResetRefusal(DEMO, '')).toBeNull();
  });
});

it.each([
  [
    {status: 200, body: {sent: true}},
    {ok: true, value: SENT},
  ],
  [
    {status: 204, body: null},
    {ok: true, value: SENT},
  ],
  // An unknown address counts as sent: the form does not tell who has an account.
  [
    {status: 404, body: {code: 'user_not_found', error: 'No account'}},
    {ok: true, value: SENT},
  ],
  [
    {status: 400, body: {code: 'EMAIL_NOT_FOUND'}},
    {ok: true, value: SENT},
  ],
  [
    {status: 429, body: {code: 'rate_limited', error: 'slow down'}},
    {ok: false, error: 'Too many attempts — please wait a few minutes and try again.'},
  ],
  [
    {status: 400, body: {code: 'invalid_email', error: 'bad'}},
    {ok: false, error: 'That does not look like an email address.'},
  ],
  [
    {status: 400, body: {code: 'blocked', error: 'This address is blocked.'}},
    {ok: false, error: 'This address is blocked.'},
  ],
  [
    {status: 500, body: {error: 'boom'}},
    {ok: false, error: 'Could not send the email. Please try again.'},
  ],
  [null, {ok: false, error: 'No connection. Check your network and try again.'}],
])('the answer %j', (answer, outcome) => {
  expect(passwordResetOutcome(answer)).toEqual(outcome);
});
