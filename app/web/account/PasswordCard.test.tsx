// The Password card against the fake sign-in: changing a password proves the current one first,
// adding one to a Google account takes one fresh Google sign-in when the service asks for it, and
// each refusal reads as the person's sentence.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterEach, describe, expect, it, vi} from 'vitest';

import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeSignIn, PASSWORD_ATTEMPTS} from '../testing/fake_sign_in';
import {onlineAppHost} from '../vessel/deletion';
import {PasswordCard} from './PasswordCard';
import {ENTER_CURRENT, NOT_ANSWERED, newPasswordProblem, TOO_SHORT} from './password';

afterEach(() => {
  window.__SW_HUB_SERVED__ = undefined;
  vi.restoreAllMocks();
});

function mount(signIn: FakeSignIn) {
  const user = signIn.currentUser();
  if (!user) throw new Error('nobody is signed in');
  render(<PasswordCard user={user} signIn={signIn} />);
  return userEvent.setup();
}

/** A Google account whose session was restored, so the service wants a fresh sign-in for changes. */
function googleUser(email = 'gil@example.test'): FakeSignIn {
  const signIn = new FakeSignIn();
  const user = signIn.users.create({
    email,
    emailVerified: true,
    identities: [{providerId: 'google.com', rawId: 'g-gil', email}],
  });
  return new FakeSignIn({users: signIn.users, signedIn: user.uid});
}

const field = (name: string) => screen.getByLabelText(name);

it.each([
  ['abc', 'xyz', 'abc', 'New password must be at least 6 characters.'],
  ['abcdef', 'abcdeg', 'old-one', 'New passwords do not match.'],
  ['same-one', 'same-one', 'same-one', 'New password must differ from the current one.'],
  ['new-one', 'new-one', 'old-one', null],
])('a new password %s / %s against %s: %s', (next, confirmation, current, problem) => {
  expect(newPasswordProblem(next, confirmation, current)).toBe(problem);
});

describe('changing the password', () => {
  async function change(user: ReturnType<typeof userEvent.setup>, current: string, next: string) {
    await user.clear(field('Current password'));
    await user.type(field('Current password'), current);
    await user.clear(field('New password (min 6)'));
    await user.type(field('New password (min 6)'), next);
    await user.clear(field('Confirm new password'));
    await user.type(field('Confirm new password'), next);
    await user.click(screen.getByRole('button', {name: 'Update password'}));
  }

  it('refuses a wrong current password, then updates with the right one and clears the form', async () => {
    const signIn = new FakeSignIn({signedIn: 'ann'});
    const user = mount(signIn);
    expect(screen.getByText('You’ll be asked for your current password first.')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Change password'}));
    expect((screen.getByRole('button', {name: 'Update password'}) as HTMLButtonElement).disabled).toBe(true);
    await change(user, 'not-it', 'fresh-pass-9');
    expect((await screen.findByRole('alert')).textContent).toBe('Current password is incorrect.');
    await change(user, ACCOUNTS.ann.password, 'fresh-pass-9');
    expect((await screen.findByRole('status')).textContent).toBe('Password updated.');
    expect(screen.queryByLabelText('Current password')).toBeNull();
    expect(signIn.calls.map((c) => c.operation)).toEqual([
      'reauthenticateWithPassword',
      'reauthenticateWithPassword',
      'updatePassword',
    ]);
    await expect(signIn.signInWithPassword(ACCOUNTS.ann.email, 'fresh-pass-9')).resolves.toBeTruthy();
  });

  it('after repeated wrong passwords says to try later', async () => {
    const signIn = new FakeSignIn({signedIn: 'ann'});
    for (let i = 0; i < PASSWORD_ATTEMPTS; i++) await signIn.reauthenticateWithPassword('nope').catch(() => {});
    const user = mount(signIn);
    await user.click(screen.getByRole('button', {name: 'Change password'}));
    await change(user, ACCOUNTS.ann.password, 'fresh-pass-9');
    expect((await screen.findByRole('alert')).textContent).toBe('Too many attempts — please try again later.');
  });

  it.each([
    ['auth/weak-password', true, 'New password is too weak.'],
    ['auth/requires-recent-login', true, 'For security, please sign out and back in, then retry.'],
    // The service's "network" failure is any answer it could not read: no connection only offline.
    ['auth/network-request-failed', false, 'No connection. Check your network and try again.'],
    ['auth/network-request-failed', true, NOT_ANSWERED],
    ['auth/internal-error', true, 'Could not change password.'],
  ])('an update refused with %s, online %s, reads %s', async (code, online, sentence) => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(online);
    const signIn = new FakeSignIn({signedIn: 'ann'});
    signIn.refuseNext('updatePassword', code);
    const user = mount(signIn);
    await user.click(screen.getByRole('button', {name: 'Change password'}));
    await change(user, ACCOUNTS.ann.password, 'fresh-pass-9');
    expect((await screen.findByRole('alert')).textContent).toBe(sentence);
  });

  it('says why it cannot be sent yet, and a refusal goes once the fields change', async () => {
    const signIn = new FakeSignIn({signedIn: 'ann'});
    const user = mount(signIn);
    await user.click(screen.getByRole('button', {name: 'Change password'}));
    const button = screen.getByRole('button', {name: 'Update password'}) as HTMLButtonElement;
    const reason = () =>
      button.disabled ? document.getElementById(button.getAttribute('aria-describedby') ?? '')?.textContent : null;
    expect(reason()).toBe(ENTER_CURRENT);
    await user.type(field('Current password'), ACCOUNTS.ann.password);
    expect(reason()).toBe(TOO_SHORT);
    await user.type(field('New password (min 6)'), 'fresh-pass-9');
    expect(reason()).toBeNull();
    await user.type(field('Confirm new password'), 'fresh-pass-8');
    await user.click(button);
    expect((await screen.findByRole('alert')).textContent).toBe('New passwords do not match.');
    // The two fields made to match: the refusal of what they were goes.
    await user.clear(field('Confirm new password'));
    await user.type(field('Confirm new password'), 'fresh-pass-9');
    expect(screen.queryByText('New passwords do not match.')).toBeNull();
    await user.click(button);
    expect((await screen.findByRole('status')).textContent).toBe('Password updated.');
  });
});

describe('adding a password', () => {
  async function add(user: ReturnType<typeof userEvent.setup>, next: string, confirmation = next) {
    await user.click(screen.getByRole('button', {name: 'Add a password'}));
    await user.type(field('New password (min 6)'), next);
    await user.type(field('Confirm password'), confirmation);
    await user.click(screen.getByRole('button', {name: 'Set password'}));
  }

  it('signs in with Google once more when the session is too old, then links the password', async () => {
    const signIn = googleUser();
    const user = mount(signIn);
    expect(screen.getByText('You sign in with Google. You can add a password as well — Google will keep working.'));
    await add(user, 'harbour-7');
    expect((await screen.findByRole('status')).textContent).toBe(
      'Password set. You can now sign in with your email and password, or with Google.',
    );
    expect(signIn.calls.map((c) => c.operation).slice(0, 3)).toEqual([
      'linkPassword',
      'reauthenticateWithPopup',
      'linkPassword',
    ]);
    expect(signIn.calls[1]?.args).toEqual(['google']);
    expect(screen.getByRole('button', {name: 'Change password'})).toBeTruthy();
    await expect(signIn.signInWithPassword('gil@example.test', 'harbour-7')).resolves.toBeTruthy();
  });

  it('says which check failed before asking the service', async () => {
    const signIn = googleUser();
    const user = mount(signIn);
    await add(user, 'harbour-7', 'harbour-8');
    expect((await screen.findByRole('alert')).textContent).toBe('New passwords do not match.');
    expect(signIn.calls).toEqual([]);
  });

  it.each([
    [
      'auth/credential-already-in-use',
      'That email already has a password on another account. Sign in with it instead.',
    ],
    ['auth/provider-already-linked', 'This account already has a password.'],
    ['auth/weak-password', 'Password is too weak.'],
    ['auth/too-many-requests', 'Too many attempts — please try again later.'],
  ])('a link refused with %s reads %s', async (code, sentence) => {
    const signIn = googleUser();
    signIn.refuseNext('linkPassword', code);
    const user = mount(signIn);
    await add(user, 'harbour-7');
    expect((await screen.findByRole('alert')).textContent).toBe(sentence);
  });

  it('refuses an address another account already signs in with', async () => {
    const user = mount(googleUser(ACCOUNTS.bob.email));
    await add(user, 'harbour-7');
    expect((await screen.findByRole('alert')).textContent).toBe(
      'That email already has a password on another account. Sign in with it instead.',
    );
  });

  it("in the hub's copy names the online app instead of opening Google", async () => {
    window.__SW_HUB_SERVED__ = true;
    const signIn = googleUser();
    const user = mount(signIn);
    await add(user, 'harbour-7');
    expect((await screen.findByRole('alert')).textContent).toBe(
      `Adding a password on this session needs a fresh sign-in, which the hub's copy of the app can't do. Use the online app at ${onlineAppHost()}.`,
    );
    expect(signIn.calls.map((c) => c.operation)).toEqual(['linkPassword']);
  });
});
