// The Notifications tab: the offline timings as stored and offered, the snooze, the member's own
// channels and the destinations for other people (the cloud sync choice and the destinations'
// consent and verification are tested beside their cards in notifications/).

import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {parseModeAlarms} from '../alarms/presence/presence_modes';
import {readAccountDocument} from '../cloud/account_document';

import {NotificationsTab} from './NotificationsTab';
import {parseNotifyEndpoints} from './notify_endpoints';
import {readOfflineMinutes, readOutageMinutes, snoozedUntil} from './notify_settings';
import {readSettingsRecord} from './settings_record';

describe('the stored timings', () => {
  it.each([
    ['device', '45', 360],
    ['hub', '45', 45],
    ['hub', '5', 10],
    ['hub', '', 360],
    ['device', 'soon', 360],
    ['hub', '-5', 360],
    ['hub', '20000', 10080],
    ['device', '20000', 10080],
  ] as const)('%s offline stored as %j reads %i', (kind, text, minutes) => {
    expect(readOfflineMinutes(kind, text)).toBe(minutes);
  });

  it.each([
    [null, 10],
    ['30', 30],
    ['0', 10],
    ['0.3', 1],
    ['5000', 1440],
  ] as const)('a short-outage threshold stored as %j reads %i', (text, minutes) => {
    expect(readOutageMinutes(text)).toBe(minutes);
  });

  it('reads a snooze only while it is ahead', () => {
    expect(snoozedUntil('1000', 2000)).toBeNull();
    expect(snoozedUntil('3000', 2000)).toBe(3000);
  });
});

function mount(uid: string | null = 'me', role = 'coowner') {
  localStorage.setItem('lt_vehicles', JSON.stringify({v_1: {id: 'v_1', config: {}}}));
  localStorage.setItem('lt_active_vehicle_id', 'v_1');
  localStorage.setItem('lt_my_role', role);
  return {
    user: userEvent.setup(),
    ...render(
      <NotificationsTab
        record={readSettingsRecord()}
        setField={() => undefined}
        uid={uid}
        email="me@example.com"
        account={null}
        activeId="v_1"
      />,
    ),
  };
}

const stored = () => parseNotifyEndpoints(localStorage.getItem('sh_notify_endpoints'));

describe('NotificationsTab', () => {
  it('offers a hub threshold of 45 minutes as an extra choice and shows a device one of 45 as the default', () => {
    localStorage.setItem('sh_offline_hub_mins', '45');
    localStorage.setItem('sh_offline_device_mins', '45');
    mount();
    const hub = screen.getByLabelText(/^Hub offline/) as HTMLSelectElement;
    expect(hub.selectedOptions[0]?.textContent).toBe('45 minutes');
    const device = screen.getByLabelText(/^Device offline/) as HTMLSelectElement;
    expect(device.selectedOptions[0]?.textContent).toBe('6 hours (default)');
    expect([...device.options].map((o) => o.value)).toEqual(['360', '720', '1440']);
  });

  it('gives a member who is neither owner nor co-owner an app-notification entry with no categories', () => {
    mount('me', 'control');
    expect(stored()).toEqual([expect.objectContaining({id: 'push:me', categories: []})]);
  });

  it('switching own e-mail on adds it with the critical categories; off removes it', async () => {
    const {user} = mount();
    const email = screen.getByRole('checkbox', {name: 'Email'});
    await user.click(email);
    expect(stored().find((e) => e.channel === 'email')).toMatchObject({
      address: 'me@example.com',
      categories: expect.arrayContaining(['flood']),
    });
    await user.click(screen.getByRole('checkbox', {name: 'Email'}));
    expect(stored().some((e) => e.channel === 'email')).toBe(false);
  });

  it('the messages row is disabled without a number and points to the account details', () => {
    mount();
    expect((screen.getByRole('checkbox', {name: 'Messages'}) as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByText('Add a mobile number in Account details')).toBeTruthy();
  });

  it.each([
    ['whatsapp', false, '🟢', 'whatsapp', true],
    ['sms', true, '💬', 'sms', false],
  ] as const)(
    'the messages row by %s (number confirmed: %s) joins the list with the critical alerts',
    async (messaging, confirmed, icon, channel, awaiting) => {
      localStorage.setItem('lt_vehicles', JSON.stringify({v_1: {id: 'v_1', config: {}}}));
      localStorage.setItem('lt_active_vehicle_id', 'v_1');
      localStorage.setItem('lt_my_role', 'coowner');
      const account = readAccountDocument({
        contact: {mobile: '+1 555 123 4567', messaging, verified: confirmed ? {mobile: true} : {}},
      });
      const user = userEvent.setup();
      render(
        <NotificationsTab
          record={readSettingsRecord()}
          setField={() => undefined}
          uid="me"
          email="me@example.com"
          account={account}
          activeId="v_1"
        />,
      );
      const row = screen.getByRole('checkbox', {name: 'Messages'}).closest('.settings-block') as HTMLElement;
      expect(within(row).getByText(icon)).toBeTruthy();
      await user.click(within(row).getByRole('checkbox', {name: 'Messages'}));
      const entry = stored().find((e) => e.channel === channel);
      expect(entry).toMatchObject({address: '+15551234567', memberUid: 'me', label: 'Me'});
      expect(entry?.verified === true).toBe(confirmed);
      expect(within(row).queryByText('Awaiting confirmation') !== null).toBe(awaiting);
      // Switching on opens the categories: the critical seven of eleven.
      expect(within(row).getByRole('button', {name: /^7 of 11/})).toBeTruthy();
      const boxes = within(row).getAllByRole('checkbox', {name: / via Messages$/});
      expect(boxes).toHaveLength(11);
      for (const box of boxes.filter((b) => (b as HTMLInputElement).checked)) await user.click(box);
      expect(stored().some((e) => e.channel === channel)).toBe(false);
    },
  );

  it('adds another person by SMS, and refuses the same number twice', async () => {
    const {user} = mount();
    await user.selectOptions(screen.getByLabelText('Destination type'), 'sms');
    await user.type(screen.getByLabelText('Destination address'), '+1 (555) 123-4567');
    await user.type(screen.getByLabelText('Name (optional)'), 'Mom{Enter}');
    expect(stored().find((e) => e.channel === 'sms')).toMatchObject({id: 'sms:+15551234567', label: 'Mom'});
    const list = screen.getByText('Mom').closest('li') as HTMLElement;
    expect(within(list).getByText('Unverified')).toBeTruthy();
    await user.type(screen.getByLabelText('Destination address'), '+15551234567{Enter}');
    expect(screen.getByText('That destination is already on the list.')).toBeTruthy();
  });

  it.each([
    ['coowner', true],
    ['control', false],
  ] as const)('the mode alarm table for a %s: changeable %s', async (role, changeable) => {
    const {user} = mount('me', role);
    const cell = screen.getByRole('checkbox', {name: 'Vessel moved in Aboard'}) as HTMLInputElement;
    expect(cell.checked).toBe(false);
    expect(cell.disabled).toBe(!changeable);
    expect(screen.queryByText('Only an owner or co-owner can change these.') === null).toBe(changeable);
    if (!changeable) return;
    await user.click(cell);
    expect((screen.getByRole('checkbox', {name: 'Vessel moved in Aboard'}) as HTMLInputElement).checked).toBe(true);
    expect(parseModeAlarms(localStorage.getItem('lt_mode_alarms')).aboard.moved).toBe(true);
  });

  it('adds one voice call with its delay and the member, then offers no second', async () => {
    const {user} = mount();
    await user.selectOptions(screen.getByLabelText('Destination type'), 'voice');
    await user.type(screen.getByLabelText('Destination address'), '(555) 123-4567');
    await user.selectOptions(screen.getByLabelText('Call after'), '5');
    await user.click(screen.getByRole('button', {name: 'Add'}));
    expect(stored().find((e) => e.channel === 'voice')).toMatchObject({
      id: 'voice:5551234567',
      callDelayMin: 5,
      memberUid: 'me',
    });
    expect(screen.getByText('This boat already has a voice call destination.')).toBeTruthy();
    expect((screen.getByRole('button', {name: 'Add'}) as HTMLButtonElement).disabled).toBe(true);
    // The entry's own delay stays changeable.
    const entry = screen.getByText('5551234567').closest('li') as HTMLElement;
    await user.selectOptions(within(entry).getByLabelText('Call after'), '30');
    expect(stored().find((e) => e.channel === 'voice')?.callDelayMin).toBe(30);
  });

  it('snoozes for an hour and resumes', async () => {
    const {user} = mount();
    await user.click(screen.getByRole('button', {name: '1h'}));
    expect(Number(localStorage.getItem('sh_alerts_snoozed_until'))).toBeGreaterThan(Date.now());
    await user.click(await screen.findByRole('button', {name: 'Resume alerts'}));
    expect(localStorage.getItem('sh_alerts_snoozed_until')).toBe('');
  });
});
