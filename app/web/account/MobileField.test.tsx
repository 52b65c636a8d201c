// The Account view's mobile number, refused or saved to the account.

import {render, screen, waitFor} from '@testing-library/react';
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

describe('the mobile number', () => {
  it('refuses a number of 16 digits after the code and saves a valid one to the account', async () => {
    const {user} = mount();
    await user.click(screen.getByRole('button', {name: 'Add'}));
    await user.type(screen.getByLabelText('Mobile number'), '1234567890123456{Enter}');
    expect(screen.getByRole('alert').textContent).toBe('That doesn’t look like a valid number.');
    await user.clear(screen.getByLabelText('Mobile number'));
    await user.type(screen.getByLabelText('Mobile number'), '555 123 4567{Enter}');
    await waitFor(() =>
      expect(cloud.documents.peek('ann', 'users/ann')?.contact).toMatchObject({mobile: '+15551234567'}),
    );
    expect(screen.getByText('+1 5551234567')).toBeTruthy();
  });
});
