// Starting and confirming a contact's verification against the fake cloud, and the sentences of
// each way it can fail.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {sentCode} from '../testing/fake_cloud/routes/account';
import {FakeCloud} from '../testing/fake_cloud/server';
import type {CloudCallOptions} from './cloud_write';
import {confirmContactVerification, startContactVerification} from './contact_verification';

let cloud: FakeCloud;
let options: CloudCallOptions;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.documents.seed('users/ann', {contact: {mobile: '+15550001111', messaging: 'sms'}});
});

describe('startContactVerification', () => {
  it.each([
    ['sms', null, {channel: 'sms'}, '+15550001111'],
    ['whatsapp', null, {channel: 'whatsapp'}, '+15550001111'],
    [
      'altEmail',
      'ann.alt@example.test',
      {channel: 'altEmail', address: 'ann.alt@example.test'},
      'ann.alt@example.test',
    ],
    ['voice', '+15550002222', {channel: 'voice', address: '+15550002222'}, '+15550002222'],
  ] as const)('%s sends %j with the bearer and answers where the code went', async (channel, address, body, sentTo) => {
    await expect(startContactVerification(channel, address, options)).resolves.toEqual({sentTo});
    expect(cloud.calls.at(-1)).toMatchObject({method: 'POST', path: '/api/verify/start', uid: 'ann', body});
  });

  it.each([
    ['nobody signed in', {getIdToken: async () => null}, 'Sign in to verify a contact.'],
    ['no answer', {workerBase: 'http://127.0.0.1:9'}, 'fetch failed'],
  ])('%s', async (_, change, sentence) => {
    await expect(startContactVerification('sms', null, {...options, ...change})).rejects.toThrow(sentence);
  });

  it("shows a refusal's own sentence, else its status", async () => {
    cloud.documents.seed('users/ann', {});
    await expect(startContactVerification('sms', null, options)).rejects.toThrow('Save a mobile number first.');
    cloud.failNext('POST /api/verify/start', {status: 503, body: {code: 'down'}});
    await expect(startContactVerification('voice', '+1555', options)).rejects.toThrow('request failed (503)');
  });
});

describe('confirmContactVerification', () => {
  it('confirms the code that was sent, trimmed', async () => {
    await startContactVerification('altEmail', 'ann.alt@example.test', options);
    const code = sentCode(cloud, 'ann', 'altEmail');
    await confirmContactVerification('altEmail', ` ${code} `, options);
    expect(cloud.calls.at(-1)).toMatchObject({
      path: '/api/verify/confirm',
      body: {channel: 'altEmail', code},
      status: 200,
    });
    expect(cloud.documents.read('ann', 'users/ann')?.contact).toMatchObject({
      verified: {altEmail: 'ann.alt@example.test'},
    });
  });

  it.each([
    ['mismatch', 'That code didn’t match — try again.'],
    ['expired', 'That code expired — send a new one.'],
    ['too_many_attempts', 'Too many tries — send a new code.'],
    ['no_code', 'No code pending — send one first.'],
    ['locked_out', 'locked_out'],
  ])('words the code %s', async (code, sentence) => {
    cloud.failNext('POST /api/verify/confirm', {status: 400, body: {code, error: 'the cloud says so'}});
    await expect(confirmContactVerification('sms', '123456', options)).rejects.toThrow(sentence);
  });

  it('says "Could not verify" for a refusal without a code, and the failure itself without an answer', async () => {
    cloud.failNext('POST /api/verify/confirm', {status: 500, body: {error: 'boom'}});
    await expect(confirmContactVerification('sms', '1', options)).rejects.toThrow('Could not verify — try again.');
    await expect(confirmContactVerification('sms', '1', {...options, getIdToken: async () => null})).rejects.toThrow(
      'Sign in to verify a contact.',
    );
  });

  it('takes a wrong code for a mismatch against the fake cloud itself', async () => {
    await startContactVerification('sms', null, options);
    const wrong = sentCode(cloud, 'ann', 'sms') === '000000' ? '111111' : '000000';
    await expect(confirmContactVerification('sms', wrong, options)).rejects.toThrow(
      'That code didn’t match — try again.',
    );
  });
});
