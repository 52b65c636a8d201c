// Signing in and signing up with an e-mail address and a password. A sign-up sends the code that
// confirms the address (test accounts excepted); the confirmation screen takes over from there.

import {inTestDomain, markCodeSendPending} from '../../auth/email_confirmation';
import {emailSignInErrorText} from '../../auth/sign_in_errors';
import {TERMS_REQUIRED} from '../../auth/texts';
import {config} from '../../base/config';
import {failed, type Outcome, succeeded} from '../../base/outcome';
import {sendEmailCode} from './email_code';
import {showSignInNotice} from './notice';
import {finishPendingLink} from './pending_link';
import type {SignInServices} from './session';

export async function signInWithEmail(services: SignInServices, email: string, password: string): Promise<Outcome> {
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
  if (!acceptedTerms) return failed(TERMS_REQUIRED);
  let created: {uid: string; email: string | null};
  try {
    ({user: created} = await services.signIn.createUserWithPassword(email.trim(), password));
  } catch (reason) {
    return failed(emailSignInErrorText(reason));
  }
  if (!inTestDomain(created.email, config.signIn.testEmailDomain)) {
    markCodeSendPending();
    // The confirmation screen shows how it went; the account exists either way.
    sendEmailCode(created.uid, services.cloud).catch(() => {});
  }
  return succeeded();
}
