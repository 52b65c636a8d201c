// The Account view's Password card: the demo account's note, changing the password of an account
// that has one, and adding a password to an account that signs in with Google.

import {useState} from 'react';

import type {SignInService, SignInUser} from '../auth/sign_in_service';
import {messageOf} from '../base/errors';
import {isDemoEmail} from '../vessel/demo';
import {
  ADD_PASSWORD_NOTE,
  addPassword,
  CHANGE_PASSWORD_NOTE,
  changePassword,
  DEMO_PASSWORD_TEXT,
  MIN_PASSWORD,
} from './password';

const PASSWORD_PROVIDER = 'password';

interface FormProps {
  signIn: SignInService;
  onDone: (text: string) => void;
  onCancel: () => void;
}

function ChangeForm({signIn, onDone, onCancel}: FormProps) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const submit = async () => {
    setBusy(true);
    setError('');
    try {
      onDone(await changePassword(signIn, current, next, confirmation));
    } catch (reason) {
      setError(messageOf(reason, 'Could not change password.'));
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
      <label className="form-label">
        Current password
        <input
          className="form-input"
          type="password"
          autoComplete="current-password"
          value={current}
          onChange={(event) => setCurrent(event.target.value)}
        />
      </label>
      <label className="form-label">
        New password (min 6)
        <input
          className="form-input"
          type="password"
          autoComplete="new-password"
          value={next}
          onChange={(event) => setNext(event.target.value)}
        />
      </label>
      <label className="form-label">
        Confirm new password
        <input
          className="form-input"
          type="password"
          autoComplete="new-password"
          value={confirmation}
          onChange={(event) => setConfirmation(event.target.value)}
        />
      </label>
      {error !== '' && (
        <p className="settings-error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" className="btn-primary" disabled={busy || current === '' || next.length < MIN_PASSWORD}>
        {busy ? 'Saving…' : 'Update password'}
      </button>
      <button type="button" className="btn-secondary" disabled={busy} onClick={onCancel}>
        Cancel
      </button>
    </form>
  );
}

function AddForm({signIn, onDone, onCancel}: FormProps) {
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const submit = async () => {
    setBusy(true);
    setError('');
    try {
      onDone(await addPassword(signIn, next, confirmation));
    } catch (reason) {
      setError(messageOf(reason, 'Could not set a password.'));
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
      <label className="form-label">
        New password (min 6)
        <input
          className="form-input"
          type="password"
          autoComplete="new-password"
          value={next}
          onChange={(event) => setNext(event.target.value)}
        />
      </label>
      <label className="form-label">
        Confirm password
        <input
          className="form-input"
          type="password"
          autoComplete="new-password"
          value={confirmation}
          onChange={(event) => setConfirmation(event.target.value)}
        />
      </label>
      {error !== '' && (
        <p className="settings-error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" className="btn-primary" disabled={busy || next.length < MIN_PASSWORD}>
        {busy ? 'Saving…' : 'Set password'}
      </button>
      <button type="button" className="btn-secondary" disabled={busy} onClick={onCancel}>
        Cancel
      </button>
    </form>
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
