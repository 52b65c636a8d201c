// The top-level component and its gates, decided on every render: "Loading..." until the first
// sign-in answer, the e-mail confirmation for an account that must confirm its address, and inside
// the signed-in user's feed either the vessel chooser (signed out, or no vessel yet) or the app
// frame. On mount it starts what runs on every screen: the background services, the links of the
// start, the threshold migration, the critical-update check and the vessel sync.

import {lazy, Suspense, useEffect, useRef} from 'react';

import type {Session} from '../account/sign_in/session';
import {SessionContext, usePageSession, useSessionState} from '../account/sign_in/use_session';
import {needsEmailConfirmation} from '../auth/email_confirmation';
import type {SignInUser} from '../auth/sign_in_service';
import {config} from '../base/config';
import {localStore} from '../base/storage';
import {useWindowEvent} from '../base/use_window_event';
import {FeedProvider} from '../cloud/feed/FeedProvider';
import {isNativeBuild} from '../platform/build_flags';
import {Loading} from '../ui/Loading';
import {isDemoLink, signInToDemo, withoutDemoLink} from '../vessel/demo';
import {migrateThresholdsOnce} from '../vessel/thresholds';
import {useVesselSync} from '../vessel/use_vessel_sync';
import {readActiveVehicleId} from '../vessel/vessel_keys';
import {AppFrame} from './AppFrame';
import {useBackgroundServices} from './background_services';
import {
  SOCIAL_MEMBER_KEY,
  setUpdateRequirement,
  useActiveVessel,
  useSocialMember,
  watchUnreadConversations,
} from './frame_state';
import {navigateTo, startNavigation} from './navigation';
import {StartLoading} from './StartLoading';
import {checkCriticalUpdate} from './update_check';
import {VesselChooserPage} from './VesselChooserPage';

const ConfirmEmailScreen = lazy(async () => ({
  default: (await import('../account/sign_in/ConfirmEmailScreen')).ConfirmEmailScreen,
}));

/** The signed-in part: the vessel sync, and the frame once there is a vessel (or the community). */
function SignedIn({user}: {user: SignInUser}) {
  const session = usePageSession();
  useVesselSync({uid: user.uid, email: user.email, cloud: session.services.cloud});
  const vid = useActiveVessel();
  const communityOnly = useSocialMember() && vid === '';
  if (vid === '' && !communityOnly) return <VesselChooserPage user={user} />;
  return <AppFrame vid={vid} communityOnly={communityOnly} email={user.email} />;
}

/** The services of every screen, inside the user's feed. */
function BackgroundServices({uid}: {uid: string | null}) {
  useBackgroundServices(uid);
  return null;
}

/** The demo link: once the first sign-in answer came, the parameter goes, and nobody signed in opens the demo. */
function useDemoLink(answered: boolean, signedIn: boolean): void {
  const session = usePageSession();
  const done = useRef(false);
  useEffect(() => {
    if (!answered || done.current) return;
    done.current = true;
    if (!isDemoLink(window.location.search)) return;
    window.history.replaceState(window.history.state, '', withoutDemoLink(window.location.href));
    if (!signedIn) void signInToDemo(session.services.signIn);
  }, [answered, signedIn, session]);
}

function Gates() {
  const session = usePageSession();
  const {answered, user} = useSessionState();
  useDemoLink(answered, user !== null);
  if (!answered) return <StartLoading onRetry={session.reload} />;
  if (user && needsEmailConfirmation(user, config.signIn.testEmailDomain)) {
    return (
      <Suspense fallback={<Loading />}>
        <ConfirmEmailScreen uid={user.uid} />
      </Suspense>
    );
  }
  return (
    <FeedProvider uid={user?.uid ?? null} apiBase={session.services.cloud.workerBase}>
      <BackgroundServices uid={user?.uid ?? null} />
      {user ? <SignedIn key={user.uid} user={user} /> : <VesselChooserPage user={null} />}
    </FeedProvider>
  );
}

/** What the top-level component starts once, on mount. */
function useStart(): void {
  useWindowEvent('navigate_view', (word) => {
    if (typeof word === 'string') navigateTo(word);
  });
  useEffect(() => {
    startNavigation(window.location.search, localStore.text(SOCIAL_MEMBER_KEY) === '1' && readActiveVehicleId() === '');
    migrateThresholdsOnce();
    const stopBadge = watchUnreadConversations();
    let live = true;
    if (isNativeBuild) {
      void checkCriticalUpdate().then((requirement) => {
        if (live) setUpdateRequirement(requirement);
      });
    }
    return () => {
      live = false;
      stopBadge();
    };
  }, []);
}

export function App({session}: {session: Session}) {
  useStart();
  return (
    <SessionContext.Provider value={session}>
      <Gates />
    </SessionContext.Provider>
  );
}
