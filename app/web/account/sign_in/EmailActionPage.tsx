// The page a link in one of the sign-in service's e-mails opens (?mode=…&oobCode=…), shown instead
// of the app: a new password for a reset link, else the link's code applied (a confirmed or
// recovered address).

import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import './sign_in.css';

import {type FormEvent, useEffect, useState} from 'react';

import {actionCodeErrorText} from '../../auth/sign_in_errors';
import {
  ACTION_APPLIED,
  NEW_PASSWORD_TITLE,
  OPEN_APP,
  PASSWORD_CHANGED,
  PASSWORD_TOO_SHORT,
  PASSWORDS_DIFFER,
  PROCESSING,
  SAVE_PASSWORD,
} from '../../auth/texts';
import {Loading} from '../../ui/Loading';
import type {EmailActionMode} from './email_action';
import {useSessionState, useSignInServices} from './use_session';

const MIN_PASSWORD = 6;

type Step =
  | {kind: 'checking'}
  | {kind: 'new-password'; email: string}
  | {kind: 'done'; text: string}
  | {kind: 'failed'; text: string};

function ActionSteps({mode, oobCode}: {mode: EmailActionMode; oobCode: string}) {
  const {signIn} = useSignInServices();
  const [step, setStep] = useState<Step>({kind: 'checking'});
  const [password, setPassword] = useState('');
  const [repeat, setRepeat] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    const settle = (next: Step) => live && setStep(next);
    if (mode === 'resetPassword') {
      signIn.verifyPasswordResetCode(oobCode).then(
        (email) => settle({kind: 'new-password', email}),
        (reason: unknown) => settle({kind: 'failed', text: actionCodeErrorText(reason)}),
      );
    } else {
      signIn.applyActionCode(oobCode).then(
        () => settle({kind: 'done', text: ACTION_APPLIED[mode] ?? ''}),
        (reason: unknown) => settle({kind: 'failed', text: actionCodeErrorText(reason)}),
      );
    }
    return () => {
      live = false;
    };
  }, [signIn, mode, oobCode]);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (password.length < MIN_PASSWORD) return setProblem(PASSWORD_TOO_SHORT);
    if (password !== repeat) return setProblem(PASSWORDS_DIFFER);
    setProblem(null);
    setBusy(true);
    try {
      await signIn.confirmPasswordReset(oobCode, password);
      setStep({kind: 'done', text: PASSWORD_CHANGED});
    } catch (reason) {
      setProblem(actionCodeErrorText(reason));
    }
    setBusy(false);
  };

  switch (step.kind) {
    case 'checking':
      return <Loading />;
    case 'failed':
    case 'done':
      return (
        <>
          <p className={step.kind === 'failed' ? 'sign-in-error' : 'sign-in-note'} role="status">
            {step.text}
          </p>
          <a href="./">{OPEN_APP}</a>
        </>
      );
    case 'new-password':
      return (
        <form onSubmit={save} aria-label={NEW_PASSWORD_TITLE}>
          <h2>{NEW_PASSWORD_TITLE}</h2>
          <p className="sign-in-note">{step.email}</p>
          <label className="form-label">
            New password
            <input
              maxLength={TEXT_LIMITS.password}
              className="form-input"
              type="password"
              autoComplete="new-password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
          <LimitNote length={password.length} max={TEXT_LIMITS.password} />
          <label className="form-label">
            Repeat the new password
            <input
              maxLength={TEXT_LIMITS.password}
              className="form-input"
              type="password"
              autoComplete="new-password"
              value={repeat}
              onChange={(e) => setRepeat(e.target.value)}
            />
          </label>
          <LimitNote length={repeat.length} max={TEXT_LIMITS.password} />
          {problem && (
            <p className="sign-in-error" role="alert">
              {problem}
            </p>
          )}
          <button type="submit" className="btn-primary" disabled={busy}>
            {busy ? PROCESSING : SAVE_PASSWORD}
          </button>
        </form>
      );
  }
}

export function EmailActionPage({mode, oobCode}: {mode: EmailActionMode; oobCode: string}) {
  const {answered} = useSessionState();
  return (
    <section className="sign-in">{answered ? <ActionSteps mode={mode} oobCode={oobCode} /> : <Loading />}</section>
  );
}
