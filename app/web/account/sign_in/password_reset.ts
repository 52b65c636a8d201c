// requestPasswordReset: the checks of the address, then the cloud's reset call (without a token:
// the person cannot sign in), worded for the person.

import {PASSWORD_RESET_PATH, passwordResetOutcome, passwordResetRefusal} from '../../auth/password_reset';
import {config} from '../../base/config';
import {failed, type Outcome} from '../../base/outcome';
import {postWithoutToken} from '../../cloud/auth_calls';
import type {CloudCallOptions} from '../../cloud/cloud_write';

export async function requestPasswordReset(email: string, cloud: CloudCallOptions): Promise<Outcome<string>> {
  const refusal = passwordResetRefusal(email, config.signIn.demoEmail);
  if (refusal) return failed(refusal);
  return passwordResetOutcome(await postWithoutToken(PASSWORD_RESET_PATH, {email: email.trim()}, cloud));
}
