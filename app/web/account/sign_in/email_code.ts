// The code that confirms a new account's sign-in address. The sign-up asks for it and the
// confirmation screen asks again when the sign-up could not; two asks at once share one call, and
// the screen shows where the last code went, whichever of them asked.

import {clearCodeSendState, markCodeSendFailed} from '../../auth/email_confirmation';
import {CODE_NOT_SENT} from '../../auth/texts';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {requestVerificationCode, VerificationError} from '../../cloud/contact_verification';

export interface EmailCodeState {
  sending: boolean;
  /** The account a code was last sent for in this page, and where it went. */
  sentFor: string | null;
  sentTo: string | null;
}

let state: EmailCodeState = {sending: false, sentFor: null, sentTo: null};
let inFlight: Promise<{sentTo: string | null}> | null = null;
const listeners = new Set<() => void>();

function update(next: Partial<EmailCodeState>): void {
  state = {...state, ...next};
  for (const listener of [...listeners]) listener();
}

export const emailCodeState = (): EmailCodeState => state;

export function subscribeEmailCode(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Sends a code to the sign-in address; records the outcome for the confirmation screen. */
export function sendEmailCode(uid: string, options: CloudCallOptions): Promise<{sentTo: string | null}> {
  if (inFlight) return inFlight;
  update({sending: true});
  inFlight = requestVerificationCode('email', null, options)
    .then(
      (sent) => {
        clearCodeSendState();
        update({sentFor: uid, sentTo: sent.sentTo});
        return sent;
      },
      (reason: unknown) => {
        // Without an answer the state stays pending, so the confirmation screen tries again.
        if (reason instanceof VerificationError && reason.status !== 0)
          markCodeSendFailed(reason.message || CODE_NOT_SENT);
        throw reason;
      },
    )
    .finally(() => {
      inFlight = null;
      update({sending: false});
    });
  return inFlight;
}
