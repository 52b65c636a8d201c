// The alternative e-mail address friends can find the person by (an Apple sign-in may hide the real
// one), with its confirmation, and a password the cloud sets for that address once it is confirmed,
// for an account whose sign-in has none.

import {useEffect, useState} from 'react';
import type {SignInService} from '../auth/sign_in_service';
import {messageOf} from '../base/errors';
import {updateUserConfig} from '../cloud/account_document';
import {setPasswordOnServer} from '../cloud/auth_calls';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {ResultLine} from '../ui/ResultLine';
import {CodeRow, ContactEditor, useContactVerification, VerifiedChip} from './ContactVerification';
import {MIN_PASSWORD} from './password';
import {normalEmail} from './use_verified_contacts';

export const HIDDEN_ADDRESS_HINT =
  'You signed in with a hidden address, so invitations sent to your real one cannot reach you. Add it here and we will send a code to confirm it — then friends can share a vessel with you using the address they already know.';
export const FINDABLE_HINT = 'Friends can now invite you using this address.';
export const SERVER_PASSWORD_SET = 'Password set. You can now sign in with your email address and password.';
export const SERVER_PASSWORD_NEEDS_SIGN_IN =
  'For your security, setting a password needs a recent sign-in. Sign out, sign back in, and try again.';

/** Shown for a hidden sign-in address, or once an address is saved or confirmed. */
export function showsAltEmail(privateRelay: boolean, saved: string, confirmed: string): boolean {
  return privateRelay || normalEmail(saved) !== '' || confirmed !== '';
}

/** The saved address is verified when it is the confirmed one. */
export function altEmailVerified(saved: string, confirmed: string): boolean {
  return normalEmail(saved) !== '' && normalEmail(saved) === normalEmail(confirmed);
}

export function AltEmailField({
  saved,
  confirmed,
  privateRelay,
  demo,
  cloud,
}: {
  saved: string;
  /** The confirmed alternative address; "" when none. */
  confirmed: string;
  privateRelay: boolean;
  demo: boolean;
  cloud?: CloudCallOptions;
}) {
  const [shown, setShown] = useState(saved);
  const [editing, setEditing] = useState(false);
  const [input, setInput] = useState('');
  useEffect(() => setShown(saved), [saved]);
  const verification = useContactVerification({
    channel: 'altEmail',
    address: shown,
    demoSentTo: demo ? shown : null,
    cloud,
  });
  const {busy, error, setError} = verification;
  const verified = altEmailVerified(shown, confirmed);
  const save = async () => {
    const address = normalEmail(input);
    setError('');
    if (!demo) {
      try {
        await updateUserConfig({contact: {altEmail: address}}, cloud);
      } catch (reason) {
        setError(messageOf(reason) || 'Could not save.');
        return;
      }
    }
    setShown(address);
    setEditing(false);
  };
  return (
    <div className="settings-block">
      <div className="settings-row">
        <span>Email address friends can find you by</span>
        <strong>{shown === '' ? 'Not set' : shown}</strong>
        {shown !== '' && <VerifiedChip verified={verified} />}
        {shown !== '' && !verified && (
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => void verification.verify()}>
            {busy ? 'Sending…' : 'Verify'}
          </button>
        )}
        <button
          type="button"
          className="btn-secondary"
          onClick={() => {
            setInput(shown);
            setEditing(true);
          }}
        >
          {shown === '' ? 'Add' : 'Change'}
        </button>
      </div>
      <p className="settings-muted">{privateRelay && confirmed === '' ? HIDDEN_ADDRESS_HINT : FINDABLE_HINT}</p>
      {editing && (
        <ContactEditor
          label="Email address friends can find you by"
          placeholder="you@example.com"
          type="email"
          value={input}
          onChange={setInput}
          onSave={() => void save()}
          onCancel={() => setEditing(false)}
        />
      )}
      <CodeRow verification={verification} demo={demo} />
      <ResultLine text={error} tone="error" announce="alert" />
    </div>
  );
}

/** A password for an account without one, set by the cloud for the confirmed address. */
export function PasswordSignIn({
  email,
  signIn,
  cloud,
}: {
  /** The confirmed alternative address. */
  email: string;
  signIn: SignInService;
  cloud?: CloudCallOptions;
}) {
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<{ok: boolean; text: string} | null>(null);
  const submit = async () => {
    setBusy(true);
    setResult(null);
    try {
      const answer = await setPasswordOnServer(email, password, cloud);
      if (answer.ok) {
        // The new sign-in shows in a fresh token; the password is set either way.
        await signIn.idToken(true).catch(() => undefined);
        setPassword('');
        setResult({ok: true, text: SERVER_PASSWORD_SET});
      } else {
        setResult({
          ok: false,
          text: answer.needsRecentSignIn
            ? SERVER_PASSWORD_NEEDS_SIGN_IN
            : answer.error || 'Could not set the password.',
        });
      }
    } catch (reason) {
      setResult({ok: false, text: messageOf(reason, 'Could not set the password.')});
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="settings-block" aria-label="Password sign-in">
      <h4>Password sign-in</h4>
      <p className="settings-muted">
        You signed in with Apple, so this account has no password. Set one and you can also sign in with {email} and a
        password — on any device, without Apple.
      </p>
      <div className="settings-row">
        <input
          className="form-input"
          type="password"
          autoComplete="new-password"
          aria-label="New password"
          placeholder="At least 6 characters"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        <button
          type="button"
          className="btn-primary"
          disabled={busy || password.length < MIN_PASSWORD}
          onClick={() => void submit()}
        >
          {busy ? '…' : 'Set password'}
        </button>
      </div>
      {result && (
        <ResultLine text={result.text} tone={result.ok ? 'plain' : 'error'} announce={result.ok ? 'status' : 'alert'} />
      )}
    </section>
  );
}
