// The quiet mode: which categories each mode silences, its one announcement per change, and its
// save through the account document of the fake cloud.

import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {onWindowEvent} from '../../base/events';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {
  currentQuietMode,
  isCategorySilenced,
  type QuietMode,
  saveQuietMode,
  setCurrentQuietMode,
  startQuietModeService,
} from './quiet_mode';

let cloud: FakeCloud;
let options: CloudCallOptions;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
});
afterAll(() => cloud.close());
beforeEach(() => cloud.reset());
afterEach(() => setCurrentQuietMode('standard'));

function announcements() {
  let count = 0;
  const stop = onWindowEvent('quiet_mode_changed', () => count++);
  return {count: () => count, stop};
}

describe('the modes', () => {
  const CATEGORIES = ['flood', 'security', 'security_zone', 'anchor', 'water', 'battery'];
  it.each([
    ['all', ['flood', 'security', 'security_zone', 'anchor', 'water', 'battery']],
    ['non_emergency', ['water', 'battery']],
    ['standard', []],
  ] as const)('%s silences %j', (mode, silenced) => {
    setCurrentQuietMode(mode);
    expect(CATEGORIES.filter(isCategorySilenced)).toEqual(silenced);
  });

  it('normalise anything unknown to standard and announce only a change', () => {
    const heard = announcements();
    setCurrentQuietMode('all');
    setCurrentQuietMode('all');
    expect(heard.count()).toBe(1);
    setCurrentQuietMode('loud');
    expect(currentQuietMode()).toBe('standard');
    setCurrentQuietMode(undefined);
    expect(heard.count()).toBe(2);
    heard.stop();
  });
});

describe('saving the mode', () => {
  it('sends PATCH /api/me with the mode, then makes it current', async () => {
    await saveQuietMode('non_emergency', options);
    expect(cloud.calls.map(({method, path, body}) => ({method, path, body}))).toEqual([
      {method: 'PATCH', path: '/api/me', body: {quietMode: 'non_emergency'}},
    ]);
    expect(currentQuietMode()).toBe('non_emergency');
    expect(cloud.documents.read('ann', 'users/ann')).toMatchObject({quietMode: 'non_emergency'});
  });

  it('keeps the mode when the cloud refuses, and passes its error on', async () => {
    setCurrentQuietMode('all');
    cloud.failNext('PATCH /api/me', {status: 500, body: {code: 'internal', error: 'The store is down.'}});
    await expect(saveQuietMode('standard', options)).rejects.toThrow('The store is down.');
    expect(currentQuietMode()).toBe('all');
  });

  it('refuses without a signed-in user, sending nothing', async () => {
    await expect(saveQuietMode('all', {...options, getIdToken: async () => null})).rejects.toThrow('Sign in first.');
    expect(cloud.calls).toEqual([]);
    expect(currentQuietMode()).toBe('standard');
  });
});

describe('the service', () => {
  it('with nobody signed in, or when it stops, returns to standard', () => {
    setCurrentQuietMode('all' satisfies QuietMode);
    const stop = startQuietModeService(null);
    expect(currentQuietMode()).toBe('standard');
    stop();
    setCurrentQuietMode('all');
    // Without a feed the account document never arrives; stopping still ends the mode.
    const stopAnn = startQuietModeService('ann');
    expect(currentQuietMode()).toBe('all');
    stopAnn();
    expect(currentQuietMode()).toBe('standard');
  });
});
