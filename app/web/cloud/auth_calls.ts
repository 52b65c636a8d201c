// The cloud's calls around a sign-in: the welcome e-mail a new account asks for, the reset link,
// which is asked for without a token (the person cannot sign in), and a password the cloud sets.

import {messageOf} from '../base/errors';
import {isRecord} from '../base/json';
import {type CloudCallOptions, cloudCall} from './cloud_call';
import {cloudWrite} from './cloud_write';

export const WELCOME_PATH = '/api/auth/welcome';

/** Asks for the welcome e-mail; the cloud sends it once per account. Failures are only logged. */
export async function requestWelcomeEmail(options: CloudCallOptions = {}): Promise<void> {
  try {
    const answer = await cloudWrite(WELCOME_PATH, undefined, {method: 'POST'}, options);
    if (isRecord(answer) && answer.sent === false) {
      console.info(
        `welcome email: not sent — ${typeof answer.reason === 'string' ? answer.reason : 'no reason given'}`,
      );
    }
  } catch (reason) {
    console.warn('welcome email: request failed', reason);
  }
}

/** A call without a token: the answer's status and JSON body, or null when no answer came. */
export async function postWithoutToken(
  path: string,
  body: unknown,
  options: CloudCallOptions = {},
): Promise<{status: number; body: unknown} | null> {
  const answer = await cloudCall(path, {method: 'POST', body, auth: 'none'}, options);
  if (answer.kind !== 'answer') return null;
  let value: unknown = null;
  try {
    value = answer.text === '' ? null : JSON.parse(answer.text);
  } catch {
    value = null;
  }
  return {status: answer.status, body: value};
}

export const SET_PASSWORD_PATH = '/api/auth/set-password';

export type ServerPasswordResult =
  | {ok: true}
  | {
      ok: false;
      error: string;
      /** The cloud asked for a recent sign-in (401). */
      needsRecentSignIn: boolean;
    };

/**
 * Has the cloud set a password for the account, to sign in with `email` (its confirmed alternative
 * address): the road for an account whose provider cannot add one itself.
 */
export async function setPasswordOnServer(
  email: string,
  password: string,
  options: CloudCallOptions = {},
): Promise<ServerPasswordResult> {
  const failed = (error: string, needsRecentSignIn = false): ServerPasswordResult => ({
    ok: false,
    error,
    needsRecentSignIn,
  });
  const answer = await cloudCall(SET_PASSWORD_PATH, {method: 'POST', body: {email, password}, auth: 'member'}, options);
  if (answer.kind === 'signed-out') return failed('failure' in answer ? messageOf(answer.failure) : 'Sign in first.');
  if (answer.kind === 'no-answer') return failed(`Could not reach the server (${messageOf(answer.reason)}).`);
  if (answer.ok) return {ok: true};
  let value: unknown = null;
  try {
    value = JSON.parse(answer.text);
  } catch {
    value = null;
  }
  const error = isRecord(value) && typeof value.error === 'string' && value.error !== '' ? value.error : null;
  return failed(error ?? `Request failed (${answer.status}).`, answer.status === 401);
}
