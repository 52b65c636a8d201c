// The Account view over the fake cloud's feed: the pending invitations, where a marina's transfer
// of a boat takes the transfer row with its required choice and reports the new ownership on the
// card's status line; and the messaging choice, which moves the member's destinations on every
// vessel, unconfirmed, and counts the vessels it could not update.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {config} from '../base/config';
import {onWindowEvent} from '../base/events';
import {sessionStore} from '../base/storage';

import {FeedProvider} from '../cloud/feed/FeedProvider';
import {parseNotifyEndpoints} from '../settings/notify_endpoints';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {installFakeShell} from '../testing/fake_shell';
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

it('a new messaging choice moves the destinations to it unconfirmed, and counts the vessels left behind', async () => {
  const number = '+15551234567';
  const own = (channel: string, categories: string[]) => ({
    id: `${channel}:${number}`,
    channel,
    address: number,
    label: 'Ann',
    categories,
    verified: true,
    memberUid: 'ann',
  });
  const endpoints = JSON.stringify([own('sms', ['flood']), own('whatsapp', ['battery'])]);
  // On the second boat Ann's role may change only her own alert categories, so the cloud refuses the move.
  for (const [vid, role] of [
    ['v_owl00001', 'coowner'],
    ['v_gull0001', 'control'],
  ]) {
    cloud.documents.seed(`vehicles/${vid}`, {
      allowedUsers: ['bob', 'ann'],
      owner: 'bob',
      members: {bob: {role: 'coowner'}, ann: {role}},
      lt_vessel_name: vid,
      sh_notify_endpoints: endpoints,
    });
  }
  cloud.documents.seed('users/ann', {contact: {mobile: number, messaging: 'sms', verified: {mobile: true}}});
  const act = mount();
  await screen.findByText(/^v_owl00001 — /);
  await screen.findByText(/^v_gull0001 — /);
  const line = await screen.findByRole('group', {name: 'Send messages by'});
  await act.click(within(line).getByRole('button', {name: 'Change'}));
  await act.selectOptions(screen.getByRole('combobox', {name: 'Send messages by'}), 'whatsapp');
  expect((await screen.findByRole('alert')).textContent).toBe(
    "Couldn't update your alerts on 1 vessel — it will be retried next time the app opens.",
  );
  expect(cloud.documents.read('ann', 'users/ann')?.contact).toMatchObject({messaging: 'whatsapp'});
  const moved = parseNotifyEndpoints(String(cloud.documents.read('ann', 'vehicles/v_owl00001')?.sh_notify_endpoints));
  expect(moved).toEqual([expect.objectContaining({id: `whatsapp:${number}`, channel: 'whatsapp', memberUid: 'ann'})]);
  expect([...(moved[0]?.categories ?? [])].sort()).toEqual(['battery', 'flood']);
  expect(moved[0]?.verified).toBeUndefined();
});

describe('send messages by', () => {
  const choice = () => screen.queryByRole('combobox', {name: 'Send messages by'});

  it.each([
    ['a confirmed number on SMS', {mobile: '+15551234567', verified: {mobile: true}}, 'SMS (text message)'],
    [
      'a confirmed number on WhatsApp',
      {mobile: '+15551234567', messaging: 'whatsapp', verified: {mobile: true}},
      'WhatsApp',
    ],
    ['a number awaiting confirmation', {mobile: '+15551234567', verified: {mobile: false}}, null],
    [
      'no number, though marked confirmed',
      {mobile: '', altEmail: 'ann.real@example.test', verified: {mobile: true}},
      null,
    ],
  ])('%s rests as "%s"', async (_, contact, line) => {
    cloud.documents.seed('users/ann', {contact});
    mount();
    if (line === null) {
      // The number's row shows once the account document has arrived; the choice stays a choice.
      await screen.findByText(contact.mobile === '' ? 'ann.real@example.test' : '+1 5551234567');
      expect(choice()).toBeTruthy();
      expect(screen.queryByRole('group', {name: 'Send messages by'})).toBeNull();
      return;
    }
    const row = await screen.findByRole('group', {name: 'Send messages by'});
    expect(within(row).getByText(line)).toBeTruthy();
    expect(choice()).toBeNull();
  });

  it('"Change" opens the choice with focus, and a new choice saved rests as a line again', async () => {
    cloud.documents.seed('users/ann', {contact: {mobile: '+15551234567', messaging: 'sms', verified: {mobile: true}}});
    const act = mount();
    const row = await screen.findByRole('group', {name: 'Send messages by'});
    await act.click(within(row).getByRole('button', {name: 'Change'}));
    const select = choice() as HTMLSelectElement;
    expect(document.activeElement).toBe(select);
    expect(select.value).toBe('sms');
    await act.selectOptions(select, 'whatsapp');
    await waitFor(() =>
      expect(cloud.documents.read('ann', 'users/ann')?.contact).toMatchObject({messaging: 'whatsapp'}),
    );
    await waitFor(() => expect(choice()).toBeNull());
  });

  it.each([
    ['sms', 'Alerts are sent as text messages. Changing this asks you to verify the number again.'],
    ['whatsapp', 'Alerts go to this number on WhatsApp. Changing this asks you to verify the number again.'],
  ])('on %s the note says where alerts go', async (messaging, note) => {
    cloud.documents.seed('users/ann', {contact: {mobile: '+15551234567', messaging, verified: {mobile: false}}});
    const act = mount();
    expect(await screen.findByText(note)).toBeTruthy();
    // The note follows the choice as it is saved.
    const other = messaging === 'sms' ? 'whatsapp' : 'sms';
    await act.selectOptions(await screen.findByRole('combobox', {name: 'Send messages by'}), other);
    await waitFor(() => expect(screen.queryByText(note)).toBeNull());
  });

  it('the consent line opens the privacy and terms pages outside the app', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const shell = installFakeShell();
    const act = mount();
    const consent = screen.getByText(/^We text this number a one-time verification code, then only the alerts/);
    expect(consent.textContent).toMatch(
      /^We text this number a one-time verification code, then only the alerts you turn on\. Message frequency varies\. Message and data rates may apply\. Reply STOP to cancel or HELP for help\. Privacy Policy Terms$/,
    );
    await act.click(within(consent).getByRole('link', {name: 'Privacy Policy'}));
    await act.click(within(consent).getByRole('link', {name: 'Terms'}));
    await waitFor(() =>
      expect(shell.calls.filter((c) => c.command === 'plugin:shell|open')).toEqual([
        {command: 'plugin:shell|open', args: {path: config.pages.privacyPolicyUrl}},
        {command: 'plugin:shell|open', args: {path: config.pages.termsUrl}},
      ]),
    );
    expect(open).not.toHaveBeenCalled();
    open.mockRestore();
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
  const card = () => screen.getByRole('heading', {name: 'Crew Sharing'}).closest('section') as HTMLElement;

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
  const card = screen.getByRole('heading', {name: 'Crew Sharing'}).closest('section') as HTMLElement;
  expect(await within(card).findByText(sentence)).toBeTruthy();
  expect(within(card).queryByText(/^Invitations are sent to/)).toBeNull();
});
