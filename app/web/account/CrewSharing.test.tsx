// The Account view's pending invitations over the fake cloud's feed: a place aboard is accepted
// or declined on its row, and a marina's transfer of a boat takes the transfer row with its
// required choice, reporting the new ownership on the card's status line.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, expect, it} from 'vitest';

import {FeedProvider} from '../cloud/feed/FeedProvider';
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

function invite(id: string, fields: Record<string, unknown>) {
  const now = Date.now();
  cloud.documents.seed(`invites/${id}`, {
    invitedBy: 'bob',
    invitedByEmail: 'bob@example.test',
    inviteeEmail: 'ann@example.test',
    status: 'pending',
    createdAt: now,
    expiresAt: now + 3_600_000,
    ...fields,
  });
}

function mount() {
  const signIn = new FakeSignIn({users: cloud.signIn, signedIn: 'ann'});
  const user = signIn.currentUser();
  if (!user) throw new Error('ann is not a user of the fake sign-in');
  const getIdToken = async () => ACCOUNTS.ann.idToken;
  render(
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken}>
      <AccountScreen user={user} signIn={signIn} cloud={{workerBase: cloud.origin, getIdToken}} reload={() => {}} />
    </FeedProvider>,
  );
  return userEvent.setup();
}

it('shows a transfer with its row, which needs a choice and then reports the new ownership', async () => {
  invite('inv_crew', {vehicleId: 'v_owl', vehicleName: 'Sea Owl', role: 'control'});
  invite('inv_own', {
    vehicleId: 'v_tern00001',
    vehicleName: 'Tern',
    role: 'coowner',
    kind: 'ownership',
    marinaId: 'm_north',
    marinaName: 'North Harbour',
  });
  cloud.documents.seed('vehicles/v_tern00001', {allowedUsers: ['bob'], owner: 'bob', lt_vessel_name: 'Tern'});
  const act = mount();
  expect(await screen.findByText('Sea Owl — Monitor & Control')).toBeTruthy();
  expect(screen.getByText('from bob@example.test')).toBeTruthy();
  const row = await screen.findByRole('article', {name: 'Ownership transfer'});
  expect(within(row).getByText('from North Harbour (bob@example.test)')).toBeTruthy();
  expect(screen.queryByText(/^Tern — /)).toBeNull();

  await act.click(within(row).getByRole('button', {name: 'Accept'}));
  expect(within(row).getByRole('alert').textContent).toBe('Choose Yes or No to accept.');
  expect(cloud.calls.some((c) => c.path === '/api/invites/inv_own/accept')).toBe(false);
  await act.click(within(row).getByRole('radio', {name: 'No'}));
  await act.click(within(row).getByRole('button', {name: 'Accept'}));
  await waitFor(() => expect(screen.getByText('You now own Tern.').getAttribute('role')).toBe('status'));
  expect(cloud.calls.find((c) => c.path === '/api/invites/inv_own/accept')?.body).toEqual({
    shareWithMarina: false,
    shareDeviceHealth: false,
  });
});
