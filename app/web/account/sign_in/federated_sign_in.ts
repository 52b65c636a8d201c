// "Continue with Google" and "Continue with Apple": the desktop app's loopback roads, the provider's
// window elsewhere. The app is held back while the sign-in is pending and released as soon as the
// checks are done: at once for a failure and for a returning user, after the person's answer for
// an account the sign-in has just created.

import {appleDesktopSignIn} from '../../auth/desktop_apple';
import {googleDesktopSignIn} from '../../auth/desktop_google';
import {endFederatedPending, markFederatedPending, markUnconfirmedSignup} from '../../auth/federated_pending';
import {SUPERSEDED} from '../../auth/loopback_redirect';
import {federatedErrorText, offersLink} from '../../auth/sign_in_errors';
import {type FederatedProvider, SignInError, type SignInOutcome} from '../../auth/sign_in_service';
import {APPLE_HIDDEN_EMAIL} from '../../auth/texts';
import {config} from '../../base/config';
import {resolveWorkerBase} from '../../cloud/cloud_call';
import {isDesktopShell} from '../../platform/hosts';
import {showSignInNotice} from './notice';
import {finishPendingLink, keepPendingLink} from './pending_link';
import type {SignInServices} from './session';

/** What the sign-in screen shows afterwards: a sentence, the link prompt, or nothing. */
export type FederatedResult =
  | {kind: 'signed-in'}
  | {kind: 'new-account'}
  | {kind: 'link'}
  | {kind: 'error'; text: string | null};

async function signInWith(provider: FederatedProvider, services: SignInServices): Promise<SignInOutcome> {
  const {signIn, cloud} = services;
  if (!isDesktopShell()) return signIn.signInWithPopup(provider);
  if (provider === 'google') return googleDesktopSignIn(signIn, config.signIn.googleWebClientId);
  const apple = await appleDesktopSignIn(signIn, {
    serviceId: config.signIn.appleServiceId,
    apiBase: resolveWorkerBase(cloud.workerBase),
  });
  if (apple.hiddenEmail) showSignInNotice(APPLE_HIDDEN_EMAIL);
  return apple;
}

export async function continueWith(provider: FederatedProvider, services: SignInServices): Promise<FederatedResult> {
  markFederatedPending(services.now());
  let outcome: SignInOutcome;
  try {
    outcome = await signInWith(provider, services);
  } catch (reason) {
    // A newer attempt took over: it holds the pending state now.
    if (reason instanceof SignInError && reason.code === SUPERSEDED) return {kind: 'error', text: null};
    endFederatedPending();
    if (reason instanceof SignInError && reason.credential && offersLink(reason)) {
      keepPendingLink({credential: reason.credential, email: reason.email});
      return {kind: 'link'};
    }
    return {
      kind: 'error',
      text: federatedErrorText(provider, reason, reason instanceof SignInError ? reason.email : null),
    };
  }
  const linkText = await finishPendingLink(services.signIn, outcome.user);
  if (linkText) showSignInNotice(linkText);
  if (outcome.isNewUser) {
    // The person answers "Create a new account?" first; until then the app stays held back.
    markUnconfirmedSignup(outcome.user.uid);
    return {kind: 'new-account'};
  }
  endFederatedPending();
  return {kind: 'signed-in'};
}
