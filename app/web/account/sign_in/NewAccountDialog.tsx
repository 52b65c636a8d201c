// "Create a new account?": a Google or Apple sign-in that created an account asks before keeping
// it, because a returning person who picked the wrong Google account would otherwise end up in an
// empty new one. Cancelling deletes the account it just made.

import {useState} from 'react';

import {clearUnconfirmedSignup, endFederatedPending} from '../../auth/federated_pending';
import {type FederatedProvider, PROVIDER_IDS, type SignInUser} from '../../auth/sign_in_service';
import {
  CANCEL,
  CREATE_ACCOUNT,
  NEW_ACCOUNT_TITLE,
  newAccountNote,
  newAccountQuestion,
  noAccountCreated,
} from '../../auth/texts';
import {sessionStore} from '../../base/storage';
import {useSignInServices} from './use_session';

function providerOf(user: SignInUser): FederatedProvider | null {
  if (user.providerIds.includes(PROVIDER_IDS.google)) return 'google';
  if (user.providerIds.includes(PROVIDER_IDS.apple)) return 'apple';
  return null;
}

export function NewAccountDialog({user, onAnswered}: {user: SignInUser; onAnswered: () => void}) {
  const {signIn} = useSignInServices();
  const [terms, setTerms] = useState(false);
  const [busy, setBusy] = useState(false);
  const provider = providerOf(user);

  const create = () => {
    clearUnconfirmedSignup();
    endFederatedPending();
    onAnswered();
  };

  const cancel = async () => {
    setBusy(true);
    sessionStore.setText('login_error', noAccountCreated(provider));
    clearUnconfirmedSignup();
    try {
      await signIn.deleteUser();
    } catch {
      // The account stays for the cloud to tidy; at least nobody is signed in to it here.
      await signIn.signOut().catch(() => {});
    }
    endFederatedPending();
    setBusy(false);
    onAnswered();
  };

  return (
    <section className="sign-in sign-in-dialog" role="dialog" aria-label={NEW_ACCOUNT_TITLE}>
      <h2>{NEW_ACCOUNT_TITLE}</h2>
      <p>{newAccountQuestion(user.email)}</p>
      <p className="sign-in-note">{newAccountNote(provider)}</p>
      <label className="sign-in-row">
        <input type="checkbox" checked={terms} onChange={(e) => setTerms(e.target.checked)} />I accept the Terms and
        Privacy Policy
      </label>
      <div className="sign-in-row">
        <button type="button" className="btn-primary" disabled={!terms || busy} onClick={create}>
          {CREATE_ACCOUNT}
        </button>
        <button type="button" className="btn-secondary" disabled={busy} onClick={() => void cancel()}>
          {CANCEL}
        </button>
      </div>
    </section>
  );
}
