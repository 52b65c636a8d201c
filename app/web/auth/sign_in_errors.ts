// Which sentence a refusal of the sign-in service shows, by its code. Cancellations show nothing.

import {messageOf} from '../base/errors';
import {type FederatedProvider, signInCodeOf} from './sign_in_service';
import {
  ACTION_CODE_ERRORS,
  ACTION_LINK_FAILED,
  AUTHENTICATION_FAILED,
  accountExistsElsewhere,
  CREDENTIALS_DID_NOT_MATCH,
  credentialLinkedElsewhere,
  EMAIL_IN_USE,
  linkCredentialInUse,
  linkExpired,
  linkFailed,
  NO_ACCOUNT,
  providerFailed,
  providerNotEnabled,
  providerUnreachable,
  RESET_NO_CONNECTION,
  RESET_TOO_MANY,
} from './texts';

/** The code without its "auth/" prefix. */
const bare = (code: string) => code.replace(/^auth\//, '');

/**
 * A refusal of the sign-in service that no table of the screen words: a lost connection says so,
 * any other code gives the screen's own sentence. The service's own text ("Firebase: Error
 * (auth/…).") is never shown; a failure that is not the service's keeps its sentence.
 */
export function serviceErrorText(reason: unknown, fallback: string): string {
  const code = bare(signInCodeOf(reason));
  if (code === 'network-request-failed') return RESET_NO_CONNECTION;
  if (code !== '' || /^Firebase:/.test(messageOf(reason))) return fallback;
  return messageOf(reason, fallback);
}

/** E-mail and password: only an address the service does not know sends the user to sign up. */
export function emailSignInErrorText(reason: unknown): string {
  switch (bare(signInCodeOf(reason))) {
    case 'user-not-found':
      return NO_ACCOUNT;
    case 'invalid-credential':
    case 'invalid-login-credentials':
    case 'wrong-password':
      return CREDENTIALS_DID_NOT_MATCH;
    case 'email-already-in-use':
      return EMAIL_IN_USE;
    case 'too-many-requests':
      return RESET_TOO_MANY;
    default:
      return serviceErrorText(reason, AUTHENTICATION_FAILED);
  }
}

const CANCELLATIONS = new Set(['popup-closed-by-user', 'cancelled-popup-request', 'user-cancelled']);

/** The user closed the provider's window or the attempt was superseded: nothing to say. */
export function isCancellation(reason: unknown): boolean {
  return CANCELLATIONS.has(bare(signInCodeOf(reason))) || /cancel/i.test(messageOf(reason));
}

/** The refusal of a Google or Apple sign-in as a sentence; null for a cancellation. */
export function federatedErrorText(provider: FederatedProvider, reason: unknown, email: string | null): string | null {
  if (isCancellation(reason)) return null;
  switch (bare(signInCodeOf(reason))) {
    case 'account-exists-with-different-credential':
      return accountExistsElsewhere(provider, email);
    case 'credential-already-in-use':
      return credentialLinkedElsewhere(provider);
    case 'network-request-failed':
      return providerUnreachable(provider);
    case 'operation-not-allowed':
      return providerNotEnabled(provider);
    default:
      return messageOf(reason, providerFailed(provider));
  }
}

/** Codes of a federated refusal that leave a credential worth linking to the existing account. */
export function offersLink(reason: unknown): boolean {
  const code = bare(signInCodeOf(reason));
  return code === 'account-exists-with-different-credential' || code === 'email-already-in-use';
}

/** A failed link after a successful sign-in; null when there is nothing to say. */
export function linkErrorText(provider: FederatedProvider, reason: unknown): string | null {
  switch (bare(signInCodeOf(reason))) {
    case 'credential-already-in-use':
      return linkCredentialInUse(provider);
    case 'provider-already-linked':
      return null;
    case 'invalid-credential':
    case 'user-token-expired':
      return linkExpired(provider);
    default:
      return linkFailed(provider);
  }
}

/** A refused e-mail action link (reset, confirmation, recovery). */
export function actionCodeErrorText(reason: unknown): string {
  return ACTION_CODE_ERRORS[bare(signInCodeOf(reason))] ?? ACTION_LINK_FAILED;
}
