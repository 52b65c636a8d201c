// The Account view's deletion panel against the fake cloud and the fake sign-in.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it, vi} from 'vitest';

import {config} from '../base/config';
import {cloud, layAccountCloud, mountAccountScreen} from '../testing/account_screen';
import {FakeSignIn, providerIdToken} from '../testing/fake_sign_in';
import {onlineAppHost} from '../vessel/deletion';
import {AccountScreen} from './AccountScreen';
import {appleNotDisconnected, SHARED_OWNER_TEXT} from './account_deletion';

layAccountCloud();
const mount = mountAccountScreen;

const openDeletion = async (user: ReturnType<typeof userEvent.setup>) => {
  await user.click(screen.getByRole('button', {name: 'Delete account'}));
  return screen.findByRole('dialog', {name: 'Delete account'});
};

describe('account deletion', () => {
  it('is blocked while the person owns a vessel others are aboard, naming it', async () => {
    cloud.documents.seed('vehicles/v_s', {allowedUsers: ['ann', 'bob'], owner: 'ann', lt_vessel_name: 'Sea Owl'});
    const {user} = mount();
    const dialog = await openDeletion(user);
    expect(await within(dialog).findByText(/still aboard.*\(Sea Owl\)$/)).toBeTruthy();
    expect(within(dialog).queryByLabelText('Type DELETE to confirm.')).toBeNull();
  });

  it('needs the tick naming the one vessel and DELETE typed exactly; success empties storage and reloads', async () => {
    cloud.documents.seed('vehicles/v_1', {allowedUsers: ['ann'], owner: 'ann', lt_vessel_name: 'Tern'});
    localStorage.setItem('lt_unit', 'metric');
    const {user, reload} = mount();
    const dialog = await openDeletion(user);
    const box = await within(dialog).findByRole('checkbox', {
      name: 'I understand that my boat Tern will also be permanently deleted.',
    });
    const go = within(dialog).getByRole('button', {name: 'Permanently delete'}) as HTMLButtonElement;
    await user.type(within(dialog).getByLabelText('Type DELETE to confirm.'), 'delete');
    expect(go.disabled).toBe(true);
    await user.clear(within(dialog).getByLabelText('Type DELETE to confirm.'));
    await user.type(within(dialog).getByLabelText('Type DELETE to confirm.'), 'DELETE');
    expect(go.disabled).toBe(true);
    await user.click(box);
    expect(go.disabled).toBe(false);
    await user.click(go);
    await waitFor(() => expect(reload).toHaveBeenCalled());
    expect(localStorage.length).toBe(0);
    expect(cloud.documents.has('vehicles/v_1')).toBe(false);
  });

  it('a precondition failure deletes nothing and keeps the person signed in', async () => {
    cloud.failNext('DELETE /api/me', {status: 412, body: {code: 'precondition_failed', error: 'no'}});
    const {user, signIn, reload} = mount();
    const dialog = await openDeletion(user);
    await user.type(await within(dialog).findByLabelText('Type DELETE to confirm.'), 'DELETE');
    await user.click(within(dialog).getByRole('button', {name: 'Permanently delete'}));
    // The list knew of no shared vessel, yet the refusal still says why.
    expect((await within(dialog).findByRole('alert')).textContent).toBe(`Nothing was deleted. ${SHARED_OWNER_TEXT}`);
    expect(reload).not.toHaveBeenCalled();
    expect(signIn.currentUser()?.uid).toBe('ann');
  });

  it('cannot start before the vessels are read, so the checks are never skipped', async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    cloud.override('POST /api/read', async () => {
      await held;
      return {docs: []};
    });
    const {user} = mount();
    const dialog = await openDeletion(user);
    await user.type(within(dialog).getByLabelText('Type DELETE to confirm.'), 'DELETE');
    const go = within(dialog).getByRole('button', {name: 'Permanently delete'}) as HTMLButtonElement;
    expect(go.disabled).toBe(true);
    release();
    await waitFor(() => expect(go.disabled).toBe(false));
    expect(cloud.calls.some((c) => c.method === 'DELETE')).toBe(false);
  });
});

describe('account deletion with Apple sign-in', () => {
  function mountApple() {
    const ada = cloud.signIn.create({
      email: 'ada@example.test',
      emailVerified: true,
      identities: [{providerId: 'apple.com', rawId: 'a-ada', email: 'ada@example.test'}],
    });
    const signIn = new FakeSignIn({users: cloud.signIn, signedIn: ada.uid});
    const user = signIn.currentUser();
    if (!user) throw new Error('ada is not signed in');
    const reload = vi.fn();
    const options = {workerBase: cloud.origin, getIdToken: () => signIn.idToken()};
    render(<AccountScreen user={user} signIn={signIn} cloud={options} reload={reload} />);
    return {act: userEvent.setup(), signIn, reload, uid: ada.uid};
  }
  const appleToken = providerIdToken({sub: 'a-ada', email: 'ada@example.test'});
  const page = config.pages.appleAccountUrl;

  it.each([
    ['a token Apple handed over is revoked', 'apple-access-1', null, null],
    ['no token', null, null, appleNotDisconnected('Apple returned no token to disconnect with', page)],
    [
      'a refused revocation',
      'apple-access-1',
      'auth/invalid-credential',
      appleNotDisconnected('apple revocation: auth/invalid-credential', page),
    ],
  ])('%s: the account goes and the outcome says so', async (_, accessToken, refusal, sentence) => {
    const {act, signIn, reload, uid} = mountApple();
    signIn.answerPopup('apple', appleToken, accessToken);
    if (refusal) signIn.refuseNext('revokeAppleAccessToken', refusal);
    const dialog = await openDeletion(act);
    expect(within(dialog).getByText(/^Apple will ask you to sign in once more\./)).toBeTruthy();
    await act.type(await within(dialog).findByLabelText('Type DELETE to confirm.'), 'DELETE');
    await act.click(within(dialog).getByRole('button', {name: 'Permanently delete'}));
    await waitFor(() => expect(cloud.signIn.byUid(uid)).toBeUndefined());
    const operations = signIn.calls.map((c) => c.operation).filter((op) => op !== 'idToken');
    expect(operations).toEqual([
      'reauthenticateWithPopup',
      ...(accessToken ? ['revokeAppleAccessToken'] : []),
      'deleteUser',
    ]);
    if (sentence === null) {
      await waitFor(() => expect(reload).toHaveBeenCalled());
      expect(signIn.revokedAppleTokens).toEqual([accessToken]);
    } else {
      expect((await within(dialog).findByRole('alert')).textContent).toBe(sentence);
      expect(reload).not.toHaveBeenCalled();
    }
  });

  it('a cancelled Apple confirmation deletes nothing', async () => {
    const {act, signIn, uid} = mountApple();
    signIn.refuseNext('reauthenticateWithPopup', 'auth/popup-closed-by-user');
    const dialog = await openDeletion(act);
    await act.type(await within(dialog).findByLabelText('Type DELETE to confirm.'), 'DELETE');
    await act.click(within(dialog).getByRole('button', {name: 'Permanently delete'}));
    expect((await within(dialog).findByRole('alert')).textContent).toBe(
      'Nothing was deleted — the Apple confirmation was cancelled.',
    );
    expect(cloud.calls.some((c) => c.path.startsWith('/api/me'))).toBe(false);
    expect(cloud.signIn.byUid(uid)).toBeTruthy();
  });

  it("is not offered in the hub's copy, which names the online app", () => {
    window.__SW_HUB_SERVED__ = true;
    try {
      mountApple();
      expect(screen.queryByRole('button', {name: 'Delete account'})).toBeNull();
      expect(
        screen.getByText(
          `Deleting your account needs a fresh sign-in, which the hub's copy of the app can't do. Use the online app at ${onlineAppHost()}.`,
        ),
      ).toBeTruthy();
    } finally {
      window.__SW_HUB_SERVED__ = undefined;
    }
  });
});
