// The account's own password: changing it (the current one proves the person first), adding one to
// a Google account (with one fresh Google sign-in when the service asks for it), and the sentences
// each refusal of the sign-in service shows.

import {googleDesktopReauthenticate} from '../auth/desktop_google';
import {serviceErrorText} from '../auth/sign_in_errors';
import {type SignInService, signInCodeOf} from '../auth/sign_in_service';
import {config} from '../base/config';
import {isDesktopShell, isHubServed} from '../platform/hosts';
import {onlineAppHost} from '../vessel/deletion';

export const MIN_PASSWORD = 6;

export const DEMO_PASSWORD_TEXT =
  'The demo account is shared by everyone trying the app, so its password can’t be changed here.';
export const CHANGE_PASSWORD_NOTE = 'You’ll be asked for your current password first.';
export const ADD_PASSWORD_NOTE = 'You sign in with Google. You can add a password as well — Google will keep working.';
export const PASSWORD_UPDATED = 'Password updated.';
export const PASSWORD_ADDED = 'Password set. You can now sign in with your email and password, or with Google.';
export const TOO_SHORT = 'New password must be at least 6 characters.';
export const MISMATCH = 'New passwords do not match.';
export const SAME_AS_CURRENT = 'New password must differ from the current one.';
export const NO_EMAIL = 'No email on this account.';
export const SIGN_IN_AGAIN = 'Please sign in again.';
export const SIGN_OUT_AND_RETRY = 'For security, please sign out and back in, then retry.';
export const TOO_MANY = 'Too many attempts — please try again later.';
export const NOT_ANSWERED =
  'The sign-in service did not answer as expected, so nothing was changed. Try again in a moment.';
export const ENTER_CURRENT = 'Enter your current password.';

/** What the hub's copy of the app cannot do, since it cannot open a fresh sign-in. */
export const needsFreshSignIn = (action: string, host: string = onlineAppHost()) =>
  `${action} needs a fresh sign-in, which the hub's copy of the app can't do. Use the online app at ${host}.`;
export const ADDING_PASSWORD = 'Adding a password on this session';
export const DELETING_ACCOUNT = 'Deleting your account';

/** A refusal worded for the screen; the service's own error stays behind it. */
export class PasswordError extends Error {
  override name = 'PasswordError';
}

/** The first problem of a new password, in the order the person is told; null when it is fine. */
export function newPasswordProblem(next: string, confirmation: string, current?: string): string | null {
  if (next.length < MIN_PASSWORD) return TOO_SHORT;
  if (next !== confirmation) return MISMATCH;
  if (current !== undefined && next === current) return SAME_AS_CURRENT;
  return null;
}

const codeOf = (reason: unknown) => signInCodeOf(reason).replace(/^auth\//, '');

const CHANGE_ERRORS: Record<string, string> = {
  'wrong-password': 'Current password is incorrect.',
  'invalid-credential': 'Current password is incorrect.',
  'too-many-requests': TOO_MANY,
  'weak-password': 'New password is too weak.',
  'requires-recent-login': SIGN_OUT_AND_RETRY,
};

const ADD_ERRORS: Record<string, string> = {
  'credential-already-in-use': 'That email already has a password on another account. Sign in with it instead.',
  'email-already-in-use': 'That email already has a password on another account. Sign in with it instead.',
  'provider-already-linked': 'This account already has a password.',
  'weak-password': 'Password is too weak.',
  'too-many-requests': TOO_MANY,
  'requires-recent-login': SIGN_OUT_AND_RETRY,
};

function worded(reason: unknown, table: Record<string, string>, fallback: string): PasswordError {
  if (reason instanceof PasswordError) return reason;
  // The service's "network" failure is any answer it could not read, a refusal too: "no
  // connection" only when this device is offline.
  const online = typeof navigator === 'undefined' || navigator.onLine !== false;
  if (codeOf(reason) === 'network-request-failed' && online) return new PasswordError(NOT_ANSWERED);
  return new PasswordError(table[codeOf(reason)] ?? serviceErrorText(reason, fallback));
}

/** Why the change cannot be sent yet, said beside its button; null once it can. */
export function changeNotReady(current: string, next: string): string | null {
  if (current === '') return ENTER_CURRENT;
  if (next.length < MIN_PASSWORD) return TOO_SHORT;
  return null;
}

/** Changes the password after the current one proved the person; answers the success sentence. */
export async function changePassword(
  signIn: SignInService,
  current: string,
  next: string,
  confirmation: string,
): Promise<string> {
  const problem = newPasswordProblem(next, confirmation, current);
  if (problem) throw new PasswordError(problem);
  const user = signIn.currentUser();
  if (!user) throw new PasswordError(SIGN_IN_AGAIN);
  if (!user.email) throw new PasswordError(NO_EMAIL);
  try {
    await signIn.reauthenticateWithPassword(current);
    await signIn.updatePassword(next);
  } catch (reason) {
    throw worded(reason, CHANGE_ERRORS, 'Could not change password.');
  }
  return PASSWORD_UPDATED;
}

function freshGoogleSignIn(signIn: SignInService): Promise<unknown> {
  if (isDesktopShell()) return googleDesktopReauthenticate(signIn, config.signIn.googleWebClientId);
  return signIn.reauthenticateWithPopup('google');
}

/** Adds an e-mail-and-password sign-in to the account; answers the success sentence. */
export async function addPassword(signIn: SignInService, next: string, confirmation: string): Promise<string> {
  const problem = newPasswordProblem(next, confirmation);
  if (problem) throw new PasswordError(problem);
  const user = signIn.currentUser();
  if (!user) throw new PasswordError(SIGN_IN_AGAIN);
  if (!user.email) throw new PasswordError(NO_EMAIL);
  const email = user.email;
  try {
    try {
      await signIn.linkPassword(email, next);
    } catch (reason) {
      if (codeOf(reason) !== 'requires-recent-login') throw reason;
      // The hub's copy keeps its sign-in for the tab alone and cannot open a provider's window.
      if (isHubServed()) throw new PasswordError(needsFreshSignIn(ADDING_PASSWORD));
      await freshGoogleSignIn(signIn);
      await signIn.linkPassword(email, next);
    }
  } catch (reason) {
    throw worded(reason, ADD_ERRORS, 'Could not set a password.');
  }
  return PASSWORD_ADDED;
}
