// The page before the vessel list: the app icon and the product name, then the sign-in screen for
// somebody signed out, or the start of a signed-in account ("Loading your boats…" until the vessel
// list has loaded and the cloud has resolved the start, at most 10 s, then the choices and "Sign
// out"; a list that failed says so, with "Retry" and "Sign out").

import {lazy, Suspense, useEffect, useState} from 'react';

import {dismissSignInNotice, NOTICE_KEY} from '../account/sign_in/notice';
import {signOutOfAccount} from '../account/sign_in/sign_out';
import {useSignInServices} from '../account/sign_in/use_session';
import type {SignInUser} from '../auth/sign_in_service';
import {SIGN_OUT} from '../auth/texts';
import {PRODUCT_NAME} from '../base/identity';
import {sessionStore} from '../base/storage';
import {useStoredText} from '../base/use_stored';
import {useWindowEvent} from '../base/use_window_event';
import {Loading} from '../ui/Loading';
import {useVesselList} from '../vessel/vessel_list';
import {BOATS_FAILED, DISMISS, LOADING_BOATS, RETRY, SIGNED_IN_START, SIGNED_OUT_INTRO} from './texts';

const SignInScreen = lazy(async () => ({default: (await import('../account/sign_in/SignInScreen')).SignInScreen}));

export const START_RESOLVE_LIMIT_MS = 10000;

function SignedInStart({uid}: {uid: string}) {
  const {signIn} = useSignInServices();
  const {list, retry} = useVesselList(uid);
  const [resolved, setResolved] = useState(false);
  useWindowEvent('cloud_startup_resolved', () => setResolved(true));
  useEffect(() => {
    const timer = setTimeout(() => setResolved(true), START_RESOLVE_LIMIT_MS);
    return () => clearTimeout(timer);
  }, []);
  if (list.status === 'failed') {
    return (
      <div role="alert">
        <p>{BOATS_FAILED}</p>
        <button type="button" className="btn-primary" onClick={retry}>
          {RETRY}
        </button>
        <button type="button" className="btn-secondary" onClick={() => void signOutOfAccount(signIn)}>
          {SIGN_OUT}
        </button>
      </div>
    );
  }
  if (list.status === 'loading' || !resolved) return <Loading text={LOADING_BOATS} />;
  return (
    <>
      <p>{SIGNED_IN_START}</p>
      <button type="button" className="btn-secondary" onClick={() => void signOutOfAccount(signIn)}>
        {SIGN_OUT}
      </button>
    </>
  );
}

function SignInNotice() {
  const notice = useStoredText(NOTICE_KEY, sessionStore);
  if (!notice) return null;
  return (
    <div className="glass-card" role="status">
      <p>{notice}</p>
      <button type="button" className="btn-secondary" onClick={dismissSignInNotice}>
        {DISMISS}
      </button>
    </div>
  );
}

export function VesselChooserPage({user}: {user: SignInUser | null}) {
  return (
    <main className="vessel-chooser">
      <img src="app_icon.jpg" alt="" width={60} height={60} />
      <h1>{PRODUCT_NAME}</h1>
      <SignInNotice />
      {user ? (
        <SignedInStart uid={user.uid} />
      ) : (
        <>
          <p>{SIGNED_OUT_INTRO}</p>
          <Suspense fallback={<Loading />}>
            <SignInScreen />
          </Suspense>
        </>
      )}
    </main>
  );
}
