// The rules of a password reset request: which addresses are asked for at all, and what each
// answer of the cloud's reset call means to the person. An address the service does not know
// counts as sent, so that the form cannot be used to find out who has an account.

import {isEmailAddress} from '../base/email_address';
import {isRecord} from '../base/json';
import {failed, type Outcome, succeeded} from '../base/outcome';
import {
  RESET_DEMO_REFUSED,
  RESET_INVALID_ADDRESS,
  RESET_NEEDS_ADDRESS,
  RESET_NO_CONNECTION,
  RESET_NOT_SENT,
  RESET_SENT,
  RESET_TOO_MANY,
} from './texts';

export const PASSWORD_RESET_PATH = '/api/auth/password-reset';

/** Why the address is not sent; null when it may be. */
export function passwordResetRefusal(email: string, demoEmail: string): string | null {
  const address = email.trim();
  const at = address.indexOf('@');
  if (address.length < 5 || at <= 0 || address.lastIndexOf('@') >= address.length - 1 || /\s/.test(address)) {
    return RESET_NEEDS_ADDRESS;
  }
  if (!isEmailAddress(address)) return RESET_INVALID_ADDRESS;
  if (demoEmail !== '' && address.toLowerCase() === demoEmail.trim().toLowerCase()) return RESET_DEMO_REFUSED;
  return null;
}

const UNKNOWN_ADDRESS = new Set(['user-not-found', 'user_not_found', 'auth/user-not-found', 'EMAIL_NOT_FOUND']);
const INVALID_ADDRESS = new Set(['invalid-email', 'invalid_email', 'auth/invalid-email', 'INVALID_EMAIL']);

/** The cloud's answer (null when it could not be reached) as the sentence shown. */
export function passwordResetOutcome(answer: {status: number; body: unknown} | null): Outcome<string> {
  if (answer === null) return failed(RESET_NO_CONNECTION);
  const body = isRecord(answer.body) ? answer.body : {};
  const code = typeof body.code === 'string' ? body.code : '';
  if ((answer.status >= 200 && answer.status < 300) || UNKNOWN_ADDRESS.has(code)) return succeeded(RESET_SENT);
  if (answer.status === 429) return failed(RESET_TOO_MANY);
  if (INVALID_ADDRESS.has(code)) return failed(RESET_INVALID_ADDRESS);
  if (answer.status === 400 && typeof body.error === 'string' && body.error.trim() !== '') return failed(body.error);
  return failed(RESET_NOT_SENT);
}
