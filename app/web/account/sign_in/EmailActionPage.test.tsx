// The page of a link in one of the sign-in service's e-mails: a new password for a reset link,
// the code applied for the others, and the Part's sentences for a link that no longer works.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterEach, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeSignIn} from '../../testing/fake_sign_in';
import {EmailActionPage} from './EmailActionPage';
import {emailActionOf} from './email_action';
import {Session} from './session';
import {SessionContext} from './use_session';

const sessions: Session[] = [];
afterEach(() => {
  for (const session of sessions.splice(0)) session.stop();
});

function renderAction(search: string, signIn = new FakeSignIn()) {
  const action = emailActionOf(search);
  if (!action) throw new Error(`not an action: ${search}`);
  const session = new Session(() => {}).start(async () => ({
    services: {signIn, cloud: {}, now: Date.now},
    otherTabSignedIn: false,
  }));
  sessions.push(session);
  render(
    <SessionContext.Provider value={session}>
      <EmailActionPage mode={action.mode} oobCode={action.oobCode} />
    </SessionContext.Provider>,
  );
  return signIn;
}

it.each([
  ['?mode=resetPassword&oobCode=abc', {mode: 'resetPassword', oobCode: 'abc'}],
  ['?mode=verifyAndChangeEmail&oobCode=x&apiKey=k', {mode: 'verifyAndChangeEmail', oobCode: 'x'}],
  ['?mode=resetPassword', null],
  ['?mode=signIn&oobCode=abc', null],
  ['?view=alerts', null],
])('reads %s', (search, action) => {
  expect(emailActionOf(search)).toEqual(action);
});

describe('a reset link', () => {
  it('asks for a new password twice, at least 6 characters, and sets it', async () => {
    const signIn = new FakeSignIn();
    signIn.actionCodes.set('reset-1', {kind: 'resetPassword', email: ACCOUNTS.ann.email});
    renderAction('?mode=resetPassword&oobCode=reset-1', signIn);
    const user = userEvent.setup();
    expect(await screen.findByText(ACCOUNTS.ann.email)).toBeTruthy();
    const [first, second] = [screen.getByLabelText('New password'), screen.getByLabelText('Repeat the new password')];
    await user.type(first as HTMLElement, 'abc');
    await user.type(second as HTMLElement, 'abc');
    await user.click(screen.getByRole('button', {name: 'Save password'}));
    expect((await screen.findByRole('alert')).textContent).toBe('Use at least 6 characters for the new password.');
    await user.type(first as HTMLElement, 'defgh');
    await user.type(second as HTMLElement, 'xyz');
    await user.click(screen.getByRole('button', {name: 'Save password'}));
    expect((await screen.findByRole('alert')).textContent).toBe('Passwords do not match.');
    await user.clear(second as HTMLElement);
    await user.type(second as HTMLElement, 'abcdefgh');
    await user.click(screen.getByRole('button', {name: 'Save password'}));
    expect(await screen.findByText('Your password has been changed. You can sign in with it now.')).toBeTruthy();
    expect(signIn.users.byEmail(ACCOUNTS.ann.email)?.password).toBe('abcdefgh');
  });

  it('says when the link has already been used', async () => {
    renderAction('?mode=resetPassword&oobCode=used');
    expect(
      await screen.findByText(
        'This link is no longer valid — it may have already been used. If you still need to change your password, request a new link.',
      ),
    ).toBeTruthy();
  });
});

describe('a confirmation link', () => {
  it('confirms the address', async () => {
    const signIn = new FakeSignIn();
    const nia = signIn.users.create({email: 'nia@harbour.example', password: 'nia-sails-3'});
    signIn.actionCodes.set('verify-1', {kind: 'verifyEmail', email: 'nia@harbour.example'});
    renderAction('?mode=verifyEmail&oobCode=verify-1', signIn);
    expect(await screen.findByText('Your email address is confirmed.')).toBeTruthy();
    expect(nia.emailVerified).toBe(true);
  });

  it.each([
    ['auth/expired-action-code', 'This link has expired. Request a new one and try again.'],
    ['auth/user-disabled', 'This account has been disabled. Contact support.'],
    ['auth/internal-error', 'Something went wrong with this link. Request a new one and try again.'],
  ])('words %s', async (code, sentence) => {
    const signIn = new FakeSignIn();
    signIn.refuseNext('applyActionCode', code);
    renderAction('?mode=recoverEmail&oobCode=r-1', signIn);
    expect(await screen.findByText(sentence)).toBeTruthy();
  });
});
