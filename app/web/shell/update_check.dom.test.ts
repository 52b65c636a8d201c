// The critical-update check over the fake desktop shell's HTTP add-on.

import {afterEach, describe, expect, it, vi} from 'vitest';

import {installFakeShell} from '../testing/fake_shell';
import {checkCriticalUpdate, readUpdateManifest, requirementOf} from './update_check';

const URL = 'https://updates.example.test/stable/latest.json';

afterEach(() => vi.restoreAllMocks());

function serve(body: string, status = 200) {
  const shell = installFakeShell();
  shell.answerHttp((request) => {
    expect(request).toMatchObject({method: 'GET', url: URL});
    expect(request.headers).toContainEqual(['Cache-Control', 'no-cache']);
    return {status, body};
  });
  return shell;
}

describe('the manifest', () => {
  it.each([
    ['1.0.120', {minimum: '1.0.120', note: 'Fixes the valve close.'}],
    ['v1.0.120', {minimum: '1.0.120', note: 'Fixes the valve close.'}],
    ['1.0.119', null],
    ['1.1', null],
    ['1.0.118', null],
    ['', null],
  ])('a minimum of "%s" blocks 1.0.119: %j', (minimum, blocked) => {
    const manifest = readUpdateManifest({
      version: 'v1.2.0',
      minSupportedVersion: minimum,
      criticalNote: ' Fixes the valve close. ',
    });
    expect(manifest?.version).toBe('1.2.0');
    expect(manifest && requirementOf(manifest, '1.0.119')).toEqual(blocked);
  });

  it('reads nothing from an answer without a version', () => {
    expect(readUpdateManifest({minSupportedVersion: '9.9.9'})).toBeNull();
    expect(readUpdateManifest('1.0.120')).toBeNull();
  });
});

describe('the check', () => {
  it('announces the manifest and answers what blocks the app', async () => {
    serve(JSON.stringify({version: '1.0.121', minSupportedVersion: '1.0.120', criticalNote: ''}));
    const seen = vi.fn();
    window.addEventListener('ovik_update_manifest', (event) => seen((event as CustomEvent).detail), {once: true});
    expect(await checkCriticalUpdate(URL)).toEqual({minimum: '1.0.120', note: ''});
    expect(seen).toHaveBeenCalledWith({version: '1.0.121', minSupportedVersion: '1.0.120', criticalNote: ''});
  });

  it.each([
    ['a refused fetch', '{}', 503],
    ['an unreadable answer', 'not json', 200],
  ])('does nothing after %s', async (_what, body, status) => {
    serve(body, status);
    const seen = vi.fn();
    window.addEventListener('ovik_update_manifest', seen, {once: true});
    expect(await checkCriticalUpdate(URL)).toBeNull();
    expect(seen).not.toHaveBeenCalled();
  });
});
