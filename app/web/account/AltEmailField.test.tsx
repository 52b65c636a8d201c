// The alternative address on the Account view over the fake cloud's real feed: shown for a hidden
// Apple address, saved trimmed and in lower case, confirmed by a code, verified once the cloud's
// confirmed copy says so; then a password the cloud sets for it.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {FeedProvider} from '../cloud/feed/FeedProvider';
import {sentCode} from '../testing/fake_cloud/routes/account';
import {FakeCloud} from '../testing/fake_cloud/server';
import {FakeSignIn} from '../testing/fake_sign_in';
import {AccountScreen} from './AccountScreen';

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => cloud.reset());

const HIDDEN = 'x7q2@privaterelay.appleid.com';

function appleUser(): FakeSignIn {
  const user = cloud.signIn.create({
    email: HIDDEN,
    emailVerified: true,
    identities: [{providerId: 'apple.com', rawId: 'a-x7q2', email: HIDDEN}],
  });
  return new FakeSignIn({users: cloud.signIn, signedIn: user.uid});
}

function mount(signIn: FakeSignIn) {
  const user = signIn.currentUser();
  if (!user) throw new Error('nobody is signed in');
  const getIdToken = () => signIn.idToken();
  render(
    <FeedProvider uid={user.uid} apiBase={cloud.origin} getIdToken={getIdToken}>
      <AccountScreen user={user} signIn={signIn} cloud={{workerBase: cloud.origin, getIdToken}} reload={() => {}} />
    </FeedProvider>,
  );
  return {uid: user.uid, act: userEvent.setup()};
}

const field = () => screen.getByText('Email address friends can find you by').closest('.settings-block') as HTMLElement;

describe('the alternative address', () => {
  it('is saved trimmed and lower case, confirmed by its code, and then offers a password for it', async () => {
    const signIn = appleUser();
    const {uid, act} = mount(signIn);
    expect(within(field()).getByText('Not set')).toBeTruthy();
    expect(within(field()).getByText(/^You signed in with a hidden address, so invitations/)).toBeTruthy();
    await act.click(within(field()).getByRole('button', {name: 'Add'}));
    await act.type(within(field()).getByPlaceholderText('you@example.com'), '  Ann.Real@Example.TEST {Enter}');
    await waitFor(() =>
      expect(cloud.documents.read(uid, `users/${uid}`)?.contact).toMatchObject({altEmail: 'ann.real@example.test'}),
    );
    expect(within(field()).getByText('Awaiting confirmation')).toBeTruthy();
    expect(screen.queryByRole('region', {name: 'Password sign-in'})).toBeNull();

    await act.click(within(field()).getByRole('button', {name: 'Verify'}));
    expect(await within(field()).findByText('Code sent to ann.real@example.test.')).toBeTruthy();
    expect(cloud.calls.find((c) => c.path === '/api/verify/start')?.body).toEqual({
      channel: 'altEmail',
      address: 'ann.real@example.test',
    });
    await act.type(within(field()).getByPlaceholderText('6-digit code'), `${sentCode(cloud, uid, 'altEmail')}{Enter}`);
    expect(await within(field()).findByText('✓ Verified')).toBeTruthy();
    expect(within(field()).queryByPlaceholderText('6-digit code')).toBeNull();
    expect(within(field()).getByText('Friends can now invite you using this address.')).toBeTruthy();

    const offer = await screen.findByRole('region', {name: 'Password sign-in'});
    expect(
      within(offer).getByText(
        'You signed in with Apple, so this account has no password. Set one and you can also sign in with ann.real@example.test and a password — on any device, without Apple.',
      ),
    ).toBeTruthy();
    const set = within(offer).getByRole('button', {name: 'Set password'}) as HTMLButtonElement;
    await act.type(within(offer).getByPlaceholderText('At least 6 characters'), 'short');
    expect(set.disabled).toBe(true);
    await act.type(within(offer).getByPlaceholderText('At least 6 characters'), 'er-9');
    await act.click(set);
    expect((await within(offer).findByRole('status')).textContent).toBe(
      'Password set. You can now sign in with your email address and password.',
    );
    expect((within(offer).getByPlaceholderText('At least 6 characters') as HTMLInputElement).value).toBe('');
    await expect(signIn.signInWithPassword('ann.real@example.test', 'shorter-9')).resolves.toMatchObject({
      user: {uid},
    });
  });

  it('stays hidden for an ordinary sign-in address with nothing saved or confirmed', async () => {
    mount(new FakeSignIn({users: cloud.signIn, signedIn: 'ann'}));
    await screen.findByText('Contact details');
    expect(screen.queryByText('Email address friends can find you by')).toBeNull();
  });

  it.each([
    [
      401,
      {code: 'requires_recent_login', error: 'Token too old'},
      'For your security, setting a password needs a recent sign-in. Sign out, sign back in, and try again.',
    ],
    [
      409,
      {code: 'email_in_use', error: 'Another account already signs in with that address.'},
      'Another account already signs in with that address.',
    ],
    [500, {}, 'Request failed (500).'],
  ])('a password the cloud refuses with %s reads as its sentence', async (status, body, sentence) => {
    const signIn = appleUser();
    const uid = signIn.currentUser()?.uid ?? '';
    cloud.documents.seed(`users/${uid}`, {contact: {altEmail: 'ann.real@example.test'}});
    cloud.documents.seed(`verifiedContacts/${uid}`, {altEmail: 'Ann.Real@example.test'});
    cloud.failNext('POST /api/auth/set-password', {status, body});
    const {act} = mount(signIn);
    const offer = await screen.findByRole('region', {name: 'Password sign-in'});
    expect(await within(field()).findByText('✓ Verified')).toBeTruthy();
    await act.type(within(offer).getByPlaceholderText('At least 6 characters'), 'harbour-7');
    await act.click(within(offer).getByRole('button', {name: 'Set password'}));
    expect((await within(offer).findByRole('alert')).textContent).toBe(sentence);
    expect(signIn.currentUser()?.providerIds).toEqual(['apple.com']);
  });
});
