// The page before the vessel list: the update block and the sync banner, the app icon and the
// product name, then the sign-in screen and the live demo for somebody signed out, or the start of
// a signed-in account ("Loading your boats…" until the vessel list has loaded and the cloud has
// resolved the start, at most 10 s, then the invitations, the choices and "Sign out"; a list that
// failed says so, with "Retry" and "Sign out").

import './frame.css';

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
import {showDemoVessel} from '../vessel/demo';
import {SyncBanner} from '../vessel/SyncBanner';
import {LOAD_DEMO_NOTE} from '../vessel/texts';
import {useVesselList} from '../vessel/vessel_list';
import {AddFirstVessel} from './AddFirstVessel';
import {FirstRunInvitations} from './FirstRunInvitations';
import {
  ADD_MY_OWN_BOAT,
  ADD_MY_OWN_BOAT_NOTE,
  BOATS_FAILED,
  DISMISS,
  LOAD_DEMO_BOAT,
  LOADING_BOATS,
  OR,
  RETRY,
  SIGNED_IN_START,
  SIGNED_OUT_INTRO,
} from './texts';
import {UpdateRequiredDialog} from './UpdateRequiredDialog';

const SignInScreen = lazy(async () => ({default: (await import('../account/sign_in/SignInScreen')).SignInScreen}));
const DemoButton = lazy(async () => ({default: (await import('../account/sign_in/DemoButton')).DemoButton}));

export const START_RESOLVE_LIMIT_MS = 10000;

function StartChoices({email}: {email: string | null}) {
  const {signIn, cloud} = useSignInServices();
  const [adding, setAdding] = useState(false);
  if (adding) return <AddFirstVessel onBack={() => setAdding(false)} />;
  return (
    <>
      <FirstRunInvitations email={email} cloud={cloud} />
      <p>{SIGNED_IN_START}</p>
      <button type="button" className="btn-primary" onClick={() => void showDemoVessel(cloud)}>
        {LOAD_DEMO_BOAT}
      </button>
      <p>{LOAD_DEMO_NOTE}</p>
      <button type="button" className="btn-primary" onClick={() => setAdding(true)}>
        {ADD_MY_OWN_BOAT}
      </button>
      <p>{ADD_MY_OWN_BOAT_NOTE}</p>
      <button type="button" className="btn-secondary" onClick={() => void signOutOfAccount(signIn)}>
        {SIGN_OUT}
      </button>
    </>
  );
}

function SignedInStart({uid, email}: {uid: string; email: string | null}) {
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
  return <StartChoices email={email} />;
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

/** Signed out: the sign-in screen, then the live demo, whose refusal goes once the form is turned to. */
function SignedOutStart() {
  const [demoError, setDemoError] = useState<string | null>(null);
  return (
    <>
      <p>{SIGNED_OUT_INTRO}</p>
      <Suspense fallback={<Loading />}>
        <SignInScreen onTurn={() => setDemoError(null)} />
        <p>{OR}</p>
        <DemoButton error={demoError} setError={setDemoError} />
      </Suspense>
    </>
  );
}

export function VesselChooserPage({user}: {user: SignInUser | null}) {
  return (
    <main className="vessel-chooser">
      <UpdateRequiredDialog />
      {/* Only a signed-in user's data is written in the background. */}
      {user && <SyncBanner />}
      <img src="app_icon.jpg" alt="" width={60} height={60} />
      <h1>{PRODUCT_NAME}</h1>
      <SignInNotice />
      {user ? <SignedInStart uid={user.uid} email={user.email} /> : <SignedOutStart />}
    </main>
  );
}
