// Re-authentication by the account's first provider, and a fresh token afterwards.

import {expect, it} from 'vitest';

import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeSignIn} from '../testing/fake_sign_in';
import {reauthenticate} from './reauthenticate';

async function signedInWith(providerId: string): Promise<FakeSignIn> {
  const signIn = new FakeSignIn();
  const user = signIn.users.create({email: 'sam@example.test', identities: [{providerId, rawId: 's', email: null}]});
  return new FakeSignIn({users: signIn.users, signedIn: user.uid});
}

it('asks for the password of an e-mail account, checks it, and refreshes the token', async () => {
  const signIn = new FakeSignIn({signedIn: 'ann'});
  await expect(reauthenticate(signIn)).rejects.toThrow('Enter your password.');
  await expect(reauthenticate(signIn, 'wrong')).rejects.toMatchObject({code: 'auth/invalid-credential'});
  await reauthenticate(signIn, ACCOUNTS.ann.password);
  expect(signIn.calls.at(-1)).toEqual({operation: 'idToken', args: [true]});
});

it.each([
  ['google.com', 'google'],
  ['apple.com', 'apple'],
])('uses the popup of %s', async (providerId, provider) => {
  const signIn = await signedInWith(providerId);
  await reauthenticate(signIn);
  expect(signIn.calls.map((c) => c.operation)).toEqual(['reauthenticateWithPopup', 'idToken']);
  expect(signIn.calls[0]?.args).toEqual([provider]);
});

it('asks to sign in again without a user, and to sign out and back in for another provider', async () => {
  await expect(reauthenticate(new FakeSignIn())).rejects.toThrow('Please sign in again.');
  await expect(reauthenticate(await signedInWith('phone'))).rejects.toThrow(
    'Sign out and sign back in, then try again.',
  );
});
