// The page's start-up, in order: retire old keys, render the top-level component inside the
// error boundary, then clear what an older build may have left in the profile. The web fonts
// apply whenever their stylesheet arrives.

import '../ui/theme.css';

import {StrictMode} from 'react';
import {createRoot, type Root} from 'react-dom/client';
import {ErrorBoundary} from 'react-error-boundary';

import {localStore} from '../base/storage';
import {App} from './App';
import {AppErrorPage} from './AppErrorPage';
import {removeServiceWorkers} from './service_worker';
import {applyWebFontsWhenLoaded} from './web_fonts';

declare global {
  interface Window {
    __ovikRoot?: Root;
  }
}

applyWebFontsWhenLoaded();
localStore.remove('lt_sync_cloud');

const container = document.getElementById('root');
if (container) {
  // A second run of this module (a hot reload) reuses the page's root instead of making another.
  const root = window.__ovikRoot ?? createRoot(container);
  window.__ovikRoot = root;
  root.render(
    <StrictMode>
      <ErrorBoundary FallbackComponent={AppErrorPage}>
        <App />
      </ErrorBoundary>
    </StrictMode>,
  );
}

void removeServiceWorkers();
