// The Account view's API tokens, generated and revoked.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {FakeSignIn} from '../testing/fake_sign_in';
import {AccountScreen} from './AccountScreen';

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => cloud.reset());

function mount() {
  const signIn = new FakeSignIn({users: cloud.signIn, signedIn: 'ann'});
  const user = signIn.currentUser();
  if (!user) throw new Error('ann is not a user of the fake sign-in');
  const reload = vi.fn();
  const options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
  render(<AccountScreen user={user} signIn={signIn} cloud={options} reload={reload} />);
  return {user: userEvent.setup(), signIn, reload};
}

describe('API tokens', () => {
  it('generates a labelled token shown shortened, and revokes it', async () => {
    const {user} = mount();
    await user.type(screen.getByLabelText('Token label'), 'Home Assistant{Enter}');
    const stored = JSON.parse(localStorage.getItem('sh_api_tokens') ?? '[]');
    expect(stored).toEqual([
      {token: expect.stringMatching(/^ovik_[0-9a-f]{48}$/), label: 'Home Assistant', createdAt: expect.any(Number)},
    ]);
    const token = stored[0].token as string;
    expect(screen.getByText(`${token.slice(0, 9)}…${token.slice(-4)}`)).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Revoke'}));
    expect(JSON.parse(localStorage.getItem('sh_api_tokens') ?? '')).toEqual([]);
  });
});
