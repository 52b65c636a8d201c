// Who must confirm an e-mail address before anything else shows, and the state of the code that a
// sign-up sends (kept for the tab, so the confirmation screen can send it when the sign-up could not).

import {sessionStore} from '../base/storage';
import type {SignInUser} from './sign_in_service';

/** Whether the address is in the test accounts' domain (only a test build has one). */
export function inTestDomain(email: string | null, testDomain: string | null): boolean {
  if (!email || !testDomain) return false;
  return email.trim().toLowerCase().endsWith(`@${testDomain}`);
}

/** An e-mail-and-password account whose address is not confirmed (test accounts excepted). */
export function needsEmailConfirmation(user: SignInUser, testDomain: string | null): boolean {
  return user.providerIds.includes('password') && !user.emailVerified && !inTestDomain(user.email, testDomain);
}

const CODE_SEND_KEY = 'ovik.signupCodeSend';
const REASON_LIMIT = 200;

export type CodeSendState = {kind: 'pending'} | {kind: 'failed'; reason: string} | null;

export function readCodeSendState(): CodeSendState {
  const text = sessionStore.text(CODE_SEND_KEY);
  if (text === null) return null;
  if (text.startsWith('pending:')) return {kind: 'pending'};
  if (text.startsWith('failed:')) return {kind: 'failed', reason: text.slice('failed:'.length)};
  return null;
}

export function markCodeSendPending(): void {
  sessionStore.setText(CODE_SEND_KEY, 'pending:');
}

export function markCodeSendFailed(reason: string): void {
  sessionStore.setText(CODE_SEND_KEY, `failed:${reason.slice(0, REASON_LIMIT)}`);
}

export function clearCodeSendState(): void {
  sessionStore.remove(CODE_SEND_KEY);
}
