// The sign-in screen: e-mail and password (sign-in and sign-up with the terms), a password reset,
// Google and Apple, and the two prompts a federated sign-in can leave: "Create a new account?" for
// an account it has just created, and "Finish connecting" for a credential kept for linking.

import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import './sign_in.css';

import {type FormEvent, useCallback, useRef, useState, useSyncExternalStore} from 'react';

import {unconfirmedSignup} from '../../auth/federated_pending';
import type {FederatedProvider} from '../../auth/sign_in_service';
import {
  CONTINUE_WITH,
  FORGOT_PASSWORD,
  LOGIN_TITLE,
  linkExplanation,
  linkTitle,
  NOT_NOW,
  PROCESSING,
  SEND_RESET_LINK,
  SIGN_IN_BUTTON,
  SIGN_UP_BUTTON,
  SIGN_UP_TITLE,
  TO_SIGN_IN,
  TO_SIGN_UP,
} from '../../auth/texts';
import type {Outcome} from '../../base/outcome';
import {sessionStore} from '../../base/storage';
import {signInWithEmail, signUpWithEmail} from './email_sign_in';
import {continueWith} from './federated_sign_in';
import {NewAccountDialog} from './NewAccountDialog';
import {requestPasswordReset} from './password_reset';
import {clearPendingLink, pendingLink, subscribePendingLink} from './pending_link';
import {useSignInServices} from './use_session';

const LOGIN_ERROR_KEY = 'login_error';

/** The message a previous attempt left for this screen, shown once. */
function takeLoginError(): string | null {
  const text = sessionStore.text(LOGIN_ERROR_KEY);
  if (text !== null) sessionStore.remove(LOGIN_ERROR_KEY);
  return text || null;
}

function LinkPrompt() {
  const link = useSyncExternalStore(subscribePendingLink, pendingLink);
  if (!link) return null;
  const provider = link.credential.provider;
  return (
    <div className="sign-in-dialog" role="dialog" aria-label={linkTitle(provider)}>
      <h3>{linkTitle(provider)}</h3>
      <p className="sign-in-note">{linkExplanation(provider, link.email)}</p>
      <button type="button" className="btn-secondary" onClick={clearPendingLink}>
        {NOT_NOW}
      </button>
    </div>
  );
}

function PasswordReset({initialEmail}: {initialEmail: string}) {
  const {cloud} = useSignInServices();
  const [email, setEmail] = useState(initialEmail);
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<Outcome<string> | null>(null);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setOutcome(await requestPasswordReset(email, cloud));
    setBusy(false);
  };
  return (
    <form onSubmit={submit} aria-label="Password reset" noValidate>
      <label className="form-label">
        Email
        <input
          maxLength={TEXT_LIMITS.email}
          className="form-input"
          type="email"
          autoComplete="email"
          value={email}
          onChange={(e) => setEmail(e.target.value)}
        />
      </label>
      <LimitNote length={email.length} max={TEXT_LIMITS.email} />
      <button type="submit" className="btn-secondary" disabled={busy}>
        {busy ? PROCESSING : SEND_RESET_LINK}
      </button>
      {outcome && (
        <p className={outcome.ok ? 'sign-in-note' : 'sign-in-error'} role="status">
          {outcome.ok ? outcome.value : outcome.error}
        </p>
      )}
    </form>
  );
}

export interface SignInScreenProps {
  /** The person turned to this form (switched it, submitted it, chose a provider): what another way in said is old. */
  onTurn?: () => void;
}

export function SignInScreen({onTurn}: SignInScreenProps = {}) {
  const services = useSignInServices();
  const [signingUp, setSigningUp] = useState(false);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [terms, setTerms] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(takeLoginError);
  const [resetting, setResetting] = useState(false);
  const [, setChecked] = useState(0);

  const current = services.signIn.currentUser();
  const newAccount = current !== null && current.uid === unconfirmedSignup() ? current : null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    onTurn?.();
    setBusy(true);
    setError(null);
    const outcome = signingUp
      ? await signUpWithEmail(services, email, password, terms)
      : await signInWithEmail(services, email, password);
    setBusy(false);
    if (!outcome.ok) setError(outcome.error);
  };

  // A federated attempt can wait minutes for the system browser; another click starts a new one,
  // and only the newest attempt's result is shown.
  const attempt = useRef(0);
  const federated = async (provider: FederatedProvider) => {
    const mine = ++attempt.current;
    onTurn?.();
    setError(null);
    const result = await continueWith(provider, services);
    if (mine !== attempt.current) return;
    if (result.kind === 'error') setError(result.text);
    setChecked((n) => n + 1);
  };

  const answered = useCallback(() => {
    setError(takeLoginError());
    setChecked((n) => n + 1);
  }, []);

  if (newAccount) return <NewAccountDialog user={newAccount} onAnswered={answered} />;

  return (
    <section className="sign-in" aria-label={signingUp ? SIGN_UP_TITLE : LOGIN_TITLE}>
      <h2>{signingUp ? SIGN_UP_TITLE : LOGIN_TITLE}</h2>
      <LinkPrompt />
      <form onSubmit={submit} noValidate>
        <label className="form-label">
          Email
          <input
            maxLength={TEXT_LIMITS.email}
            className="form-input"
            type="email"
            autoComplete="email"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
        </label>
        <LimitNote length={email.length} max={TEXT_LIMITS.email} />
        <label className="form-label">
          Password
          <input
            maxLength={TEXT_LIMITS.password}
            className="form-input"
            type="password"
            autoComplete={signingUp ? 'new-password' : 'current-password'}
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        <LimitNote length={password.length} max={TEXT_LIMITS.password} />
        {signingUp && (
          <label className="sign-in-row">
            <input type="checkbox" checked={terms} onChange={(e) => setTerms(e.target.checked)} />I accept the Terms and
            Privacy Policy
          </label>
        )}
        {error && (
          <p className="sign-in-error" role="alert">
            {error}
          </p>
        )}
        <button type="submit" className="btn-primary" disabled={busy}>
          {busy ? PROCESSING : signingUp ? SIGN_UP_BUTTON : SIGN_IN_BUTTON}
        </button>
      </form>
      <button
        type="button"
        className="sign-in-link"
        onClick={() => {
          setSigningUp(!signingUp);
          setError(null);
          onTurn?.();
        }}
      >
        {signingUp ? TO_SIGN_IN : TO_SIGN_UP}
      </button>
      {!signingUp && (
        <button
          type="button"
          className="sign-in-link"
          onClick={() => {
            // The sign-in form's error is not the reset form's: it goes as the reset form opens.
            setResetting(!resetting);
            setError(null);
            onTurn?.();
          }}
        >
          {FORGOT_PASSWORD}
        </button>
      )}
      {resetting && !signingUp && <PasswordReset initialEmail={email} />}
      <div className="sign-in-row">
        {(['google', 'apple'] as const).map((provider) => (
          <button key={provider} type="button" className="btn-secondary" onClick={() => void federated(provider)}>
            {CONTINUE_WITH[provider]}
          </button>
        ))}
      </div>
    </section>
  );
}
