// The cloud calls that start and confirm the verification of a contact destination: a mobile
// number for texts or WhatsApp, an alternative e-mail address, a number to call, and the sign-in
// address itself (whose confirmation screen words its own failures). The cloud sends the code.

import {messageOf} from '../base/errors';
import {isRecord, type JsonRecord} from '../base/json';
import {type CloudCallOptions, cloudCall} from './cloud_call';

export const VERIFY_START_PATH = '/api/verify/start';
export const VERIFY_CONFIRM_PATH = '/api/verify/confirm';

/** The destinations of alerts; "email" is the sign-in address. */
export type ContactChannel = 'sms' | 'whatsapp' | 'altEmail' | 'voice';
export type VerificationChannel = ContactChannel | 'email';

export const NOT_SIGNED_IN = 'Sign in to verify a contact.';
export const NETWORK_ERROR = 'network error';
export const requestFailed = (status: number) => `request failed (${status})`;
export const CONFIRM_ERRORS: Record<string, string> = {
  expired: 'That code expired — send a new one.',
  too_many_attempts: 'Too many tries — send a new code.',
  no_code: 'No code pending — send one first.',
  mismatch: 'That code didn’t match — try again.',
};
export const COULD_NOT_VERIFY = 'Could not verify — try again.';

/** A verification call that failed: `status` 0 when no answer came, `code` the cloud's when it gave one. */
export class VerificationError extends Error {
  override name = 'VerificationError';

  constructor(
    message: string,
    readonly status: number,
    readonly code: string | null = null,
  ) {
    super(message);
  }
}

async function verificationCall(path: string, body: JsonRecord, options: CloudCallOptions): Promise<JsonRecord> {
  const answer = await cloudCall(path, {method: 'POST', body, auth: 'member'}, options);
  if (answer.kind === 'signed-out') {
    if ('failure' in answer) throw answer.failure;
    throw new VerificationError(NOT_SIGNED_IN, 0);
  }
  if (answer.kind === 'no-answer') throw new VerificationError(messageOf(answer.reason, NETWORK_ERROR), 0);
  let value: unknown = null;
  try {
    value = answer.text === '' ? {} : JSON.parse(answer.text);
  } catch {
    value = null;
  }
  const record = isRecord(value) ? value : {};
  const code = typeof record.code === 'string' && record.code !== '' ? record.code : null;
  const ok = answer.status >= 200 && answer.status < 300 && record.ok !== false;
  if (!ok) {
    const error = typeof record.error === 'string' && record.error !== '' ? record.error : requestFailed(answer.status);
    throw new VerificationError(error, answer.status, code);
  }
  return record;
}

/** Asks the cloud to send a code; answers where it went, as the cloud writes it. */
export async function requestVerificationCode(
  channel: VerificationChannel,
  address: string | null = null,
  options: CloudCallOptions = {},
): Promise<{sentTo: string | null}> {
  // A mobile number's code goes to the number saved in the account document.
  const body: JsonRecord = channel === 'altEmail' || channel === 'voice' ? {channel, address} : {channel};
  const answer = await verificationCall(VERIFY_START_PATH, body, options);
  return {sentTo: typeof answer.sentTo === 'string' && answer.sentTo !== '' ? answer.sentTo : null};
}

/** Hands the cloud the code the person typed; a refusal keeps the cloud's code for its sentence. */
export async function submitVerificationCode(
  channel: VerificationChannel,
  code: string,
  options: CloudCallOptions = {},
): Promise<void> {
  await verificationCall(VERIFY_CONFIRM_PATH, {channel, code: code.trim()}, options);
}

export function startContactVerification(
  channel: ContactChannel,
  address: string | null = null,
  options: CloudCallOptions = {},
): Promise<{sentTo: string | null}> {
  return requestVerificationCode(channel, address, options);
}

/** The sentence of a refused confirmation, by the cloud's code. */
export function confirmFailureText(code: string | null): string {
  if (code === null) return COULD_NOT_VERIFY;
  return CONFIRM_ERRORS[code] ?? code;
}

export async function confirmContactVerification(
  channel: ContactChannel,
  code: string,
  options: CloudCallOptions = {},
): Promise<void> {
  try {
    await submitVerificationCode(channel, code, options);
  } catch (reason) {
    // Without an answer the failure's own sentence stands; an answer is worded by its code.
    if (reason instanceof VerificationError && reason.status !== 0) {
      throw new VerificationError(confirmFailureText(reason.code), reason.status, reason.code);
    }
    throw reason;
  }
}
