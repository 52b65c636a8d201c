// The page's gates in jsdom: the top-level component over a session whose sign-in is the fake at
// the boundary and whose cloud is the fake cloud; reload is a spy, since jsdom cannot reload.
//
//   const page = renderPage(cloud, {signedIn: 'ann'});
//   await screen.findByText('Loading your boats…');

import {render} from '@testing-library/react';
import {vi} from 'vitest';

import {Session} from '../account/sign_in/session';
import {App} from '../shell/App';
import {dismissSyncNotice} from '../vessel/sync_notice';
import type {FakeCloud} from './fake_cloud/server';
import {FakeSignIn, type FakeSignInOptions} from './fake_sign_in';

const started: Session[] = [];

export function renderPage(cloud: FakeCloud, options: FakeSignInOptions & {signIn?: FakeSignIn} = {}) {
  // A new page: nothing an earlier page's late background call put in the sync banner.
  dismissSyncNotice();
  const signIn = options.signIn ?? new FakeSignIn({users: cloud.signIn, ...options});
  const reload = vi.fn();
  const session = new Session(reload).start(async () => ({
    services: {signIn, cloud: {workerBase: cloud.origin}, now: Date.now},
    otherTabSignedIn: false,
  }));
  started.push(session);
  return {signIn, reload, session, ...render(<App session={session} />)};
}

/** Stops the sessions of the test (call after each test); the sync banner's notice goes with them. */
export function stopPages(): void {
  for (const session of started.splice(0)) session.stop();
  dismissSyncNotice();
}
