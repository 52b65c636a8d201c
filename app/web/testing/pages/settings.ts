// A page with the Settings screen for the browser tests, built from the real screen as the app
// frame holds it; the test sets the storage (vessels, devices, role) and then calls `show(tab)`.

import {provideStandIns} from '../stand_ins';
import '../../ui/theme.css';
import '../../shell/frame.css';

import {createElement} from 'react';
import {createRoot} from 'react-dom/client';

import {SettingsScreen, type SettingsTab} from '../../settings/SettingsScreen';

// Where start-up has not run: its seams' stand-ins, which this page provides over where it needs more.
provideStandIns();

declare global {
  interface Window {
    __settings?: {show(tab: SettingsTab): void};
  }
}

window.__settings = {
  show(tab) {
    const container = document.getElementById('root');
    if (!container) return;
    createRoot(container).render(
      createElement(
        'div',
        {className: 'app-frame'},
        createElement(
          'main',
          {className: 'app-content'},
          createElement(SettingsScreen, {user: null, tab, fetchLatest: async () => null}),
        ),
      ),
    );
  },
};
