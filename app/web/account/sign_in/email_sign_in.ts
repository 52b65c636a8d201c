// Signing in and signing up with an e-mail address and a password. A sign-up sends the code that
// confirms the address (test accounts excepted); the confirmation screen takes over from there.

import {clearCodeSendState, inTestDomain, markCodeSendPending} from '../../auth/email_confirmation';
import {passwordResetRefusal} from '../../auth/password_reset';
import {emailSignInErrorText} from '../../auth/sign_in_errors';
import {SIGN_IN_NEEDS_PASSWORD, SIGN_UP_SHORT_PASSWORD, TERMS_REQUIRED} from '../../auth/texts';
import {config} from '../../base/config';
import {failed, type Outcome, succeeded} from '../../base/outcome';
import {sendEmailCode} from './email_code';
import {showSignInNotice} from './notice';
import {finishPendingLink} from './pending_link';
import type {SignInServices} from './session';

/** Why the form is not sent: a missing or misshapen address, or no password; null to send it. */
function formProblem(email: string, password: string): string | null {
  // The address is judged as a reset's is; the demo login may sign in, so it is no refusal here.
  const address = passwordResetRefusal(email, '');
  if (address) return address;
  return password === '' ? SIGN_IN_NEEDS_PASSWORD : null;
}

export async function signInWithEmail(services: SignInServices, email: string, password: string): Promise<Outcome> {
  const problem = formProblem(email, password);
  if (problem) return failed(problem);
  try {
    const {user} = await services.signIn.signInWithPassword(email.trim(), password);
    const linkText = await finishPendingLink(services.signIn, user);
    if (linkText) showSignInNotice(linkText);
    return succeeded();
  } catch (reason) {
    return failed(emailSignInErrorText(reason));
  }
}

export async function signUpWithEmail(
  services: SignInServices,
  email: string,
  password: string,
  acceptedTerms: boolean,
): Promise<Outcome> {
  const problem = formProblem(email, password) ?? (password.length < 6 ? SIGN_UP_SHORT_PASSWORD : null);
  if (problem) return failed(problem);
  if (!acceptedTerms) return failed(TERMS_REQUIRED);
  const needsCode = !inTestDomain(email, config.signIn.testEmailDomain);
  // Marked before the account exists: a new account on a device that held another one reloads
  // the page at once, and the confirmation screen then sends the code.
  if (needsCode) markCodeSendPending();
  let created: {uid: string};
  try {
    ({user: created} = await services.signIn.createUserWithPassword(email.trim(), password));
  } catch (reason) {
    if (needsCode) clearCodeSendState();
    return failed(emailSignInErrorText(reason));
  }
  // The confirmation screen shows how it went; the account exists either way.
  if (needsCode) sendEmailCode(created.uid, services.cloud).catch(() => {});
  return succeeded();
}
