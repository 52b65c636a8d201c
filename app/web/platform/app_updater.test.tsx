import {act, renderHook} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {installFakeShell} from '../testing/fake_shell';
import {downloadProgressText, useAppUpdater} from './app_updater';

/** The hook, rendered; `updater()` reads its newest state. */
function renderUpdater() {
  const {result} = renderHook(() => useAppUpdater());
  return () => result.current;
}

const MB = 1024 * 1024;

it('outside the desktop shell the update check is unsupported', async () => {
  const updater = renderUpdater();
  await act(() => updater().checkForUpdate());
  expect(updater().status).toBe('unsupported');
});

it('finds an update, downloads it with progress, and restarts the app', async () => {
  const shell = installFakeShell();
  shell.answer('plugin:updater|check', () => ({rid: 41, version: '1.0.120'}));
  let progress: number | undefined;
  let finish: (() => void) | undefined;
  shell.answer('plugin:updater|download_and_install', (args) => {
    progress = args.onEvent as number;
    return new Promise<null>((resolve) => (finish = () => resolve(null)));
  });
  const updater = renderUpdater();
  await act(() => updater().checkForUpdate());
  expect(updater()).toMatchObject({status: 'available', version: '1.0.120', error: null});

  let installed: Promise<void> | undefined;
  await act(async () => {
    installed = updater().installUpdate();
  });
  expect(updater()).toMatchObject({status: 'downloading', progressText: 'Starting download…'});
  act(() => shell.callBack(progress as number, {event: 'Started', data: {contentLength: 20 * MB}}));
  act(() => shell.callBack(progress as number, {event: 'Progress', data: {chunkLength: 5 * MB}}));
  expect(updater().progressText).toBe('Downloading… 25% (5.0 / 20.0 MB)');
  await act(async () => {
    finish?.();
    await installed;
  });
  expect(updater()).toMatchObject({status: 'ready', progressText: 'Update installed — restart to finish.'});
  expect(shell.calls.map((c) => c.command)).toEqual([
    'plugin:updater|check',
    'plugin:updater|download_and_install',
    'plugin:process|restart',
  ]);
  expect(shell.calls[1]?.args).toEqual({rid: 41, onEvent: progress});
  expect(shell.callbackCount()).toBe(0);
});

it('reports a failed check and a failed install with their messages or the fallback', async () => {
  const shell = installFakeShell();
  shell.answer('plugin:updater|check', () => {
    throw 'The update server did not answer.';
  });
  const updater = renderUpdater();
  await act(() => updater().checkForUpdate());
  expect(updater()).toMatchObject({status: 'error', error: 'The update server did not answer.'});

  shell.answer('plugin:updater|check', () => ({rid: 7, version: '2.0.0'}));
  shell.answer('plugin:updater|download_and_install', () => {
    throw '';
  });
  await act(() => updater().checkForUpdate());
  await act(() => updater().installUpdate());
  expect(updater()).toMatchObject({status: 'install-error', error: 'Update install failed'});
});

describe('downloadProgressText', () => {
  const MB = 1024 * 1024;
  const cases: [number, number | null, string][] = [
    [0, 50 * MB, 'Starting download…'],
    [0, null, 'Starting download…'],
    [Math.round(12.34 * MB), 50 * MB, 'Downloading… 25% (12.3 / 50.0 MB)'],
    [51 * MB, 50 * MB, 'Downloading… 100% (51.0 / 50.0 MB)'],
    [Math.round(3.25 * MB), null, 'Downloading… 3.3 MB'],
  ];
  for (const [done, total, text] of cases) {
    it(`${done} of ${total} bytes reads ${text}`, () => {
      expect(downloadProgressText(done, total)).toBe(text);
    });
  }
});

it('reports an install failure, not an endless download, when the shell cannot be reached', async () => {
  const shell = installFakeShell();
  shell.answer('plugin:updater|check', () => ({rid: 41, version: '1.0.120'}));
  const updater = renderUpdater();
  await act(() => updater().checkForUpdate());
  // The bridge went away between the check and the install.
  delete window.__OVIK_SHELL__;
  await act(() => updater().installUpdate());
  expect(updater()).toMatchObject({
    status: 'install-error',
    error: 'The desktop shell has not injected its command bridge.',
  });
});
