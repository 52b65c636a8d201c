// The cloud's calls around a sign-in: the welcome e-mail a new account asks for, and the reset
// link, which is asked for without a token (the person cannot sign in).

import {isRecord} from '../base/json';
import {type CloudCallOptions, cloudWrite, sendToCloud} from './cloud_write';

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
  try {
    const answer = await sendToCloud(path, {method: 'POST', body, token: null}, options);
    let value: unknown = null;
    try {
      value = answer.text === '' ? null : JSON.parse(answer.text);
    } catch {
      value = null;
    }
    return {status: answer.status, body: value};
  } catch {
    return null;
  }
}
