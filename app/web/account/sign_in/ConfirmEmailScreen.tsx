// The e-mail confirmation gate: a new e-mail-and-password account sees only this screen until its
// address is confirmed with the 6-digit code the cloud sends to it. A confirmed address reloads the
// user and the page, which then opens past the gate.

import './sign_in.css';

import {type FormEvent, useEffect, useState, useSyncExternalStore} from 'react';

import {readCodeSendState} from '../../auth/email_confirmation';
import {
  CONFIRM_BUTTON,
  CONFIRM_TITLE,
  codeSentTo,
  EMAIL_CODE_ERRORS,
  PROCESSING,
  SEND_CODE,
  SEND_NEW_CODE,
  SIGN_OUT,
} from '../../auth/texts';
import {messageOf} from '../../base/errors';
import {confirmFailureText, submitVerificationCode, VerificationError} from '../../cloud/contact_verification';
import {emailCodeState, sendEmailCode, subscribeEmailCode} from './email_code';
import {signOutOfAccount} from './sign_out';
import {usePageSession, useSignInServices} from './use_session';

const CODE_LENGTH = 6;

function confirmationFailure(reason: unknown): string {
  if (reason instanceof VerificationError && reason.status !== 0) {
    return (reason.code && EMAIL_CODE_ERRORS[reason.code]) || confirmFailureText(reason.code);
  }
  return messageOf(reason, confirmFailureText(null));
}

export function ConfirmEmailScreen({uid}: {uid: string}) {
  const session = usePageSession();
  const services = useSignInServices();
  const code = useSyncExternalStore(subscribeEmailCode, emailCodeState);
  const sent = code.sentFor === uid;
  const [digits, setDigits] = useState('');
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(() => {
    const stored = readCodeSendState();
    return stored?.kind === 'failed' ? stored.reason : null;
  });

  const send = () => {
    setMessage(null);
    sendEmailCode(uid, services.cloud).catch((reason: unknown) => setMessage(messageOf(reason)));
  };

  // A sign-up that could not finish sending its code (a reload, a dropped connection) sends it now.
  // biome-ignore lint/correctness/useExhaustiveDependencies: once, when the gate first shows
  useEffect(() => {
    if (readCodeSendState()?.kind === 'pending') send();
  }, []);

  const confirm = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setMessage(null);
    try {
      await submitVerificationCode('email', digits, services.cloud);
      await services.signIn.reloadUser();
      await services.signIn.idToken(true);
      session.reload();
    } catch (reason) {
      setMessage(confirmationFailure(reason));
      setBusy(false);
    }
  };

  return (
    <section className="sign-in" aria-label={CONFIRM_TITLE}>
      <h2>{CONFIRM_TITLE}</h2>
      {sent && code.sentTo && <p className="sign-in-note">{codeSentTo(code.sentTo)}</p>}
      <form onSubmit={confirm}>
        <label className="form-label">
          {CODE_LENGTH}-digit code
          <input
            className="form-input"
            inputMode="numeric"
            autoComplete="one-time-code"
            maxLength={CODE_LENGTH}
            value={digits}
            onChange={(e) => setDigits(e.target.value.replace(/\D/g, '').slice(0, CODE_LENGTH))}
          />
        </label>
        {message && (
          <p className="sign-in-error" role="alert">
            {message}
          </p>
        )}
        <div className="sign-in-row">
          <button type="submit" className="btn-primary" disabled={busy || digits.length !== CODE_LENGTH}>
            {busy ? PROCESSING : CONFIRM_BUTTON}
          </button>
          <button type="button" className="btn-secondary" disabled={code.sending} onClick={send}>
            {sent ? SEND_NEW_CODE : SEND_CODE}
          </button>
        </div>
      </form>
      <button type="button" className="btn-secondary" onClick={() => void signOutOfAccount(services.signIn)}>
        {SIGN_OUT}
      </button>
    </section>
  );
}
