// The messaging choice on the Account view over the fake cloud's feed: how it rests, and how a new
// choice moves the member's destinations on every vessel, unconfirmed, counting the vessels it could
// not update; and the consent line beside the number.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {config} from '../base/config';

import {FeedProvider} from '../cloud/feed/FeedProvider';
import {parseNotifyEndpoints} from '../settings/notify_endpoints';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {installFakeShell} from '../testing/fake_shell';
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
  const getIdToken = async () => ACCOUNTS.ann.idToken;
  render(
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken}>
      <AccountScreen user={user} signIn={signIn} cloud={{workerBase: cloud.origin, getIdToken}} reload={() => {}} />
    </FeedProvider>,
  );
  return userEvent.setup();
}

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

  it('a switch to WhatsApp takes away the text-message code, its error and the SMS consent', async () => {
    cloud.documents.seed('users/ann', {contact: {mobile: '+15551234567', messaging: 'sms', verified: {mobile: false}}});
    cloud.failNext('POST /api/verify/confirm', {status: 400, body: {code: 'mismatch'}});
    const act = mount();
    await act.click(await screen.findByRole('button', {name: 'Verify'}));
    await act.type(await screen.findByLabelText('Verification code'), '123456');
    await act.click(screen.getByRole('button', {name: 'Confirm'}));
    const refused = (await screen.findByRole('alert')).textContent ?? '';
    expect(refused).toMatch(/match/);
    expect(screen.getByText(/Reply STOP/)).toBeTruthy();

    await act.selectOptions(screen.getByRole('combobox', {name: 'Send messages by'}), 'whatsapp');
    await waitFor(() => expect(screen.queryByLabelText('Verification code')).toBeNull());
    expect(screen.queryByText(refused)).toBeNull();
    expect(screen.queryByText(/Reply STOP/)).toBeNull();
    expect(screen.getByText(/^We send this number a one-time verification code on WhatsApp/)).toBeTruthy();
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
