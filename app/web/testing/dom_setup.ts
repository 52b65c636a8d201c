// Every jsdom test starts from an empty storage, a plain browser host and an empty document.

import {cleanup} from '@testing-library/react';
import {afterEach} from 'vitest';

import {removeFakeShell} from './fake_shell';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
// React checks this to know that updates in tests are wrapped in act().
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  cleanup();
  localStorage.clear();
  sessionStorage.clear();
  removeFakeShell();
  delete window.__SW_HUB_SERVED__;
  delete window.__is_syncing_cloud;
});
