// The account screen's tests' bed for one test file: the fake cloud, laid anew before each test,
// and the screen mounted for ann, signed in through the fake sign-in. The cloud binding is live:
// each test sees its own.

import {render} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, vi} from 'vitest';

import {AccountScreen} from '../account/AccountScreen';
import {ACCOUNTS} from './fake_cloud/accounts';
import {FakeCloud} from './fake_cloud/server';
import {FakeSignIn} from './fake_sign_in';

export let cloud: FakeCloud;

export function layAccountCloud(): void {
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());
  beforeEach(() => cloud.reset());
}

export function mountAccountScreen() {
  const signIn = new FakeSignIn({users: cloud.signIn, signedIn: 'ann'});
  const user = signIn.currentUser();
  if (!user) throw new Error('ann is not a user of the fake sign-in');
  const reload = vi.fn();
  const options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
  render(<AccountScreen user={user} signIn={signIn} cloud={options} reload={reload} />);
  return {user: userEvent.setup(), signIn, reload};
}
