// The page's start-up, in order: the sign-in session (with the hub-served copy's pre-start), the
// error capture, retire old keys, the page of an e-mail action link or else (with the local
// polling flag set) the top-level component inside the error boundary, then clear what an older
// build may have left in the profile. The seams are wired before anything runs. The web fonts
// apply whenever their stylesheet arrives.

import '../ui/theme.css';

import {lazy, StrictMode, Suspense} from 'react';
import {createRoot, type Root} from 'react-dom/client';
import {ErrorBoundary} from 'react-error-boundary';

import {emailActionOf} from '../account/sign_in/email_action';
import {SessionContext} from '../account/sign_in/use_session';
import {localStore} from '../base/storage';
import {takeStartLinks} from '../community/profile/start_links';
import {installErrorCapture} from '../platform/error_capture';
import {Loading} from '../ui/Loading';
import {App} from './App';
import {AppErrorPage} from './AppErrorPage';
import {followHubReplacements} from './hub_followers';
import {wireSeams} from './seams';
import {removeServiceWorkers} from './service_worker';
import {markLocalPolling} from './start_flags';
import {startPageSession} from './start_session';
import {applyWebFontsWhenLoaded} from './web_fonts';

// A page of its own that only an e-mail's link opens: loaded apart from the app's first view.
const EmailActionPage = lazy(async () => ({
  default: (await import('../account/sign_in/EmailActionPage')).EmailActionPage,
}));

declare global {
  interface Window {
    __ovikRoot?: Root;
  }
}

// The seams first: the session's start may already ask the cloud.
wireSeams();
const session = startPageSession();
installErrorCapture();
// A newly signed or removed hub sends the sensors to ask again where they report.
followHubReplacements();
applyWebFontsWhenLoaded();
localStore.remove('lt_sync_cloud');
// Community links (a marina, a pairing code, a status page, a Home Station) leave the address first.
takeStartLinks();
const emailAction = emailActionOf(window.location.search);
if (!emailAction) markLocalPolling();

const container = document.getElementById('root');
if (container) {
  // A second run of this module (a hot reload) reuses the page's root instead of making another.
  const root = window.__ovikRoot ?? createRoot(container);
  window.__ovikRoot = root;
  root.render(
    <StrictMode>
      <ErrorBoundary FallbackComponent={AppErrorPage}>
        {emailAction ? (
          <SessionContext.Provider value={session}>
            <Suspense fallback={<Loading />}>
              <EmailActionPage mode={emailAction.mode} oobCode={emailAction.oobCode} />
            </Suspense>
          </SessionContext.Provider>
        ) : (
          <App session={session} />
        )}
      </ErrorBoundary>
    </StrictMode>,
  );
}

void removeServiceWorkers();
