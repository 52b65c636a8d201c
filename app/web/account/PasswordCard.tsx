// The Account view's Password card: the demo account's note, changing the password of an account
// that has one, and adding a password to an account that signs in with Google.

import {type ReactNode, useState} from 'react';
import type {SignInService, SignInUser} from '../auth/sign_in_service';
import {messageOf} from '../base/errors';
import {LimitNote, TEXT_LIMITS} from '../ui/LimitNote';
import {ResultLine} from '../ui/ResultLine';
import {isDemoEmail} from '../vessel/demo';
import {
  ADD_PASSWORD_NOTE,
  addPassword,
  CHANGE_PASSWORD_NOTE,
  changeNotReady,
  changePassword,
  DEMO_PASSWORD_TEXT,
  MIN_PASSWORD,
  TOO_SHORT,
} from './password';

const PASSWORD_PROVIDER = 'password';

interface FormProps {
  signIn: SignInService;
  onDone: (text: string) => void;
  onCancel: () => void;
}

function PasswordField({
  label,
  value,
  onChange,
  current = false,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  current?: boolean;
}) {
  return (
    <>
      <label className="form-label">
        {label}
        <input
          className="form-input"
          type="password"
          autoComplete={current ? 'current-password' : 'new-password'}
          maxLength={TEXT_LIMITS.password}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        />
      </label>
      <LimitNote length={value.length} max={TEXT_LIMITS.password} />
    </>
  );
}

/** A password form: its fields, its error line, the submit button (busy while it runs) and Cancel. */
function PasswordForm({
  run,
  fallback,
  onDone,
  onCancel,
  notReady,
  fields,
  submitText,
  children,
}: Omit<FormProps, 'signIn'> & {
  run: () => Promise<string>;
  fallback: string;
  /** Why it cannot be sent yet, said beside the button; null once it can. */
  notReady: string | null;
  /** The fields' values: what was said of them goes once they change. */
  fields: string;
  submitText: string;
  children: ReactNode;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [errorFor, setErrorFor] = useState(fields);
  if (error !== '' && errorFor !== fields) setError('');
  const submit = async () => {
    setBusy(true);
    setError('');
    try {
      onDone(await run());
    } catch (reason) {
      setError(messageOf(reason, fallback));
      setErrorFor(fields);
    } finally {
      setBusy(false);
    }
  };
  return (
    <form
      className="settings-block"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      {children}
      <ResultLine text={error} tone="error" announce="alert" />
      <button
        type="submit"
        className="btn-primary"
        disabled={busy || notReady !== null}
        {...(notReady !== null ? {'aria-describedby': 'password-not-ready'} : {})}
      >
        {busy ? 'Saving…' : submitText}
      </button>
      <button type="button" className="btn-secondary" disabled={busy} onClick={onCancel}>
        Cancel
      </button>
      {notReady !== null && (
        <p id="password-not-ready" className="settings-muted">
          {notReady}
        </p>
      )}
    </form>
  );
}

function ChangeForm({signIn, onDone, onCancel}: FormProps) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  return (
    <PasswordForm
      run={() => changePassword(signIn, current, next, confirmation)}
      fallback="Could not change password."
      onDone={onDone}
      onCancel={onCancel}
      notReady={changeNotReady(current, next)}
      fields={JSON.stringify([current, next, confirmation])}
      submitText="Update password"
    >
      <PasswordField label="Current password" value={current} onChange={setCurrent} current />
      <PasswordField label="New password (min 6)" value={next} onChange={setNext} />
      <PasswordField label="Confirm new password" value={confirmation} onChange={setConfirmation} />
    </PasswordForm>
  );
}

function AddForm({signIn, onDone, onCancel}: FormProps) {
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  return (
    <PasswordForm
      run={() => addPassword(signIn, next, confirmation)}
      fallback="Could not set a password."
      onDone={onDone}
      onCancel={onCancel}
      notReady={next.length >= MIN_PASSWORD ? null : TOO_SHORT}
      fields={JSON.stringify([next, confirmation])}
      submitText="Set password"
    >
      <PasswordField label="New password (min 6)" value={next} onChange={setNext} />
      <PasswordField label="Confirm password" value={confirmation} onChange={setConfirmation} />
    </PasswordForm>
  );
}

export function PasswordCard({user, signIn}: {user: SignInUser; signIn: SignInService}) {
  const [open, setOpen] = useState(false);
  const [done, setDone] = useState('');
  // A password added here counts at once, before the session hears of the new provider.
  const [added, setAdded] = useState(false);
  const hasPassword = added || user.providerIds.includes(PASSWORD_PROVIDER);
  const finish = (text: string) => {
    setDone(text);
    setOpen(false);
    if (!hasPassword) {
      setAdded(true);
      void signIn.reloadUser().catch(() => undefined);
    }
  };
  const demo = isDemoEmail(user.email);
  return (
    <section className="glass-card" aria-label="Password">
      <h3>Password</h3>
      {demo ? (
        <p>{DEMO_PASSWORD_TEXT}</p>
      ) : (
        <>
          <p>{hasPassword ? CHANGE_PASSWORD_NOTE : ADD_PASSWORD_NOTE}</p>
          {done !== '' && <p role="status">{done}</p>}
          {open ? (
            hasPassword ? (
              <ChangeForm signIn={signIn} onDone={finish} onCancel={() => setOpen(false)} />
            ) : (
              <AddForm signIn={signIn} onDone={finish} onCancel={() => setOpen(false)} />
            )
          ) : (
            <button
              type="button"
              className="btn-secondary"
              onClick={() => {
                setDone('');
                setOpen(true);
              }}
            >
              {hasPassword ? 'Change password' : 'Add a password'}
            </button>
          )}
        </>
      )}
    </section>
  );
}
