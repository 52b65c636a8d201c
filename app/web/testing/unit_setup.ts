// Every unit test starts from an empty storage and a plain browser host.

import {afterEach} from 'vitest';

import {removeFakeShell} from './fake_shell';

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  removeFakeShell();
  delete window.__SW_HUB_SERVED__;
  delete window.__is_syncing_cloud;
});
