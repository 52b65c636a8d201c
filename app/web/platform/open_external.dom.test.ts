import {afterEach, expect, it, vi} from 'vitest';

import {installFakeShell, removeFakeShell} from '../testing/fake_shell';

import {openExternal} from './open_external';

afterEach(() => {
  vi.restoreAllMocks();
});

const URL = 'https://example.test/download';

it('opens the link in the system browser from the desktop shell', async () => {
  const open = vi.spyOn(window, 'open').mockReturnValue(null);
  const shell = installFakeShell();
  await openExternal(URL);
  expect(shell.calls).toEqual([{command: 'plugin:shell|open', args: {path: URL}}]);
  expect(open).not.toHaveBeenCalled();
});

it('falls back to a new browsing context when the shell refuses, and in a browser', async () => {
  const open = vi.spyOn(window, 'open').mockReturnValue(null);
  const shell = installFakeShell();
  shell.answer('plugin:shell|open', () => {
    throw 'Not allowed to open this URL';
  });
  await openExternal(URL);
  removeFakeShell();
  await openExternal(URL);
  expect(open.mock.calls).toEqual([
    [URL, '_blank', 'noopener'],
    [URL, '_blank', 'noopener'],
  ]);
});

it.each([
  ['https://example.test/a', true],
  ['http://example.test/a', true],
  ['mailto:help@example.test', true],
  ['tel:+4712345678', true],
  ['file:///etc/passwd', false],
  ['javascript:alert(1)', false],
  ['ovik://open', false],
  ['not a link', false],
])('opens %s: %s', async (url, opens) => {
  const open = vi.spyOn(window, 'open').mockReturnValue(null);
  const shell = installFakeShell();
  if (opens) {
    await openExternal(url);
    expect(shell.calls).toEqual([{command: 'plugin:shell|open', args: {path: url}}]);
  } else {
    await expect(openExternal(url)).rejects.toThrow("That link can't be opened from the app.");
    expect(shell.calls).toEqual([]);
    expect(open).not.toHaveBeenCalled();
  }
});
