// The top-level component and its gates, decided on every render: "Loading..." until the first
// sign-in answer, the e-mail confirmation for an account that must confirm its address, and the
// page before the vessel list, inside the signed-in user's feed.

import {lazy, Suspense} from 'react';

import type {Session} from '../account/sign_in/session';
import {SessionContext, usePageSession, useSessionState} from '../account/sign_in/use_session';
import {needsEmailConfirmation} from '../auth/email_confirmation';
import {config} from '../base/config';
import {FeedProvider} from '../cloud/feed/FeedProvider';
import {Loading} from '../ui/Loading';
import {StartLoading} from './StartLoading';
import {VesselChooserPage} from './VesselChooserPage';

const ConfirmEmailScreen = lazy(async () => ({
  default: (await import('../account/sign_in/ConfirmEmailScreen')).ConfirmEmailScreen,
}));

function Gates() {
  const session = usePageSession();
  const {answered, user} = useSessionState();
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
      <VesselChooserPage user={user} />
    </FeedProvider>
  );
}

export function App({session}: {session: Session}) {
  return (
    <SessionContext.Provider value={session}>
      <Gates />
    </SessionContext.Provider>
  );
}
