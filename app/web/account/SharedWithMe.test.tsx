// Crew Sharing on the Account view over the fake cloud's feed: the pending invitations, where a
// marina's transfer of a boat takes the transfer row with its required choice and reports the new
// ownership on the card's status line, the failures to read them, and the closing hint.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {onWindowEvent} from '../base/events';
import {sessionStore} from '../base/storage';

import {FeedProvider} from '../cloud/feed/FeedProvider';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {FakeSignIn} from '../testing/fake_sign_in';
import {PENDING_INVITE_KEY} from '../vessel/invitations';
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

describe('the closing hint of Crew Sharing', () => {
  const HIDDEN = 'x7q2@privaterelay.appleid.com';
  const ANN_HINT = "Invitations are sent to this account's email address, so ask the vessel's owner to invite";

  function person(who: 'ann' | 'hidden' | 'no address'): string {
    if (who === 'ann') return 'ann';
    const email = who === 'hidden' ? HIDDEN : null;
    return cloud.signIn.create({
      email,
      emailVerified: true,
      identities: [{providerId: 'apple.com', rawId: 'a-x7q2', email}],
    }).uid;
  }

  function mountAs(uid: string) {
    const signIn = new FakeSignIn({users: cloud.signIn, signedIn: uid});
    const user = signIn.currentUser();
    if (!user) throw new Error(`${uid} is not signed in`);
    const getIdToken = uid === 'ann' ? async () => ACCOUNTS.ann.idToken : () => signIn.idToken();
    render(
      <FeedProvider uid={uid} apiBase={cloud.origin} getIdToken={getIdToken}>
        <AccountScreen user={user} signIn={signIn} cloud={{workerBase: cloud.origin, getIdToken}} reload={() => {}} />
      </FeedProvider>,
    );
    return {uid, act: userEvent.setup()};
  }
  const card = () =>
    screen.getByRole('heading', {name: 'Invitations & Shared Boats'}).closest('section') as HTMLElement;

  it.each([
    ['ann', null, `${ANN_HINT} ann@example.test.`],
    ['ann', 'Ann.Real@example.test', `${ANN_HINT} ann.real@example.test.`],
    ['no address', null, `${ANN_HINT} your account email.`],
    [
      'hidden',
      null,
      `You signed in with a hidden email address, so an invitation sent to your real one cannot reach this account. Add an address friends can find you by in Account details, or ask the owner to invite ${HIDDEN}.`,
    ],
    ['hidden', 'ann.real@example.test', `${ANN_HINT} ann.real@example.test.`],
  ] as const)('%s, confirmed address %s: "%s"', async (who, confirmedAddress, hint) => {
    const uid = person(who);
    if (confirmedAddress) cloud.documents.seed(`verifiedContacts/${uid}`, {altEmail: confirmedAddress});
    mountAs(uid);
    const shown = await within(card()).findByText(
      (_, element) => element?.tagName === 'P' && element.textContent === hint,
    );
    expect(shown).toBeTruthy();
  });

  it('"Account details" asks the frame for the account view', async () => {
    const opened: string[] = [];
    const stop = onWindowEvent('navigate_view', (view) => opened.push(view));
    const {act} = mountAs(person('hidden'));
    await act.click(await within(card()).findByRole('button', {name: 'Account details'}));
    stop();
    expect(opened).toEqual(['account']);
  });

  it.each([
    [
      'a pending invitation',
      () => invite('inv_crew', {vehicleId: 'v_owl', vehicleName: 'Sea Owl', role: 'control'}),
      'Sea Owl — Monitor & Control',
    ],
    [
      'a shared vessel',
      () =>
        cloud.documents.seed('vehicles/v_owl00001', {
          allowedUsers: ['bob', 'ann'],
          owner: 'bob',
          members: {bob: {role: 'coowner'}, ann: {role: 'control'}},
          lt_vessel_name: 'Sea Owl',
        }),
      'Sea Owl — Monitor & Control',
    ],
    [
      'the demo vessel',
      () => cloud.documents.seed('vehicles/demo-vehicle', {allowedUsers: ['ann']}),
      '🎬 Demo Vessel — Demo (read-only)',
    ],
  ])('is not shown with %s', async (_, seed, row) => {
    seed();
    mountAs('ann');
    await within(card()).findByText(row);
    expect(within(card()).queryByText(new RegExp(`^${ANN_HINT}`))).toBeNull();
  });
});

it.each([
  [
    'the invitation an e-mail link named',
    'inv_linked',
    "Couldn't open the invitation from your email. Try the link again, or ask for a new one.",
  ],
  ['the pending invitations', null, "Couldn't load invitations."],
])('a failure to read %s says which, and no closing hint shows', async (_, linked, sentence) => {
  if (linked) sessionStore.setText(PENDING_INVITE_KEY, linked);
  cloud.feed.failSubscriptions('user', 'internal');
  mount();
  const card = screen.getByRole('heading', {name: 'Invitations & Shared Boats'}).closest('section') as HTMLElement;
  expect(await within(card).findByText(sentence)).toBeTruthy();
  expect(within(card).queryByText(/^Invitations are sent to/)).toBeNull();
});
