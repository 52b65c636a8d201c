// The member's own channels: e-mail switched on and off, and the messages row without a number
// and by SMS or WhatsApp, with its categories.

import {screen, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {readAccountDocument} from '../../cloud/account_document';
import {mountMyNotifications, storedEndpoints as stored, vesselAs} from '../../testing/notifications_tab';

describe('my notifications', () => {
  it('switching own e-mail on adds it with the critical categories; off removes it', async () => {
    vesselAs('coowner');
    const user = mountMyNotifications();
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
    vesselAs('coowner');
    mountMyNotifications();
    expect((screen.getByRole('checkbox', {name: 'Messages'}) as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByText('Add a mobile number in Account details')).toBeTruthy();
  });

  it.each([
    ['whatsapp', false, '🟢', 'whatsapp', true],
    ['sms', true, '💬', 'sms', false],
  ] as const)(
    'the messages row by %s (number confirmed: %s) joins the list with the critical alerts',
    async (messaging, confirmed, icon, channel, awaiting) => {
      vesselAs('coowner');
      const account = readAccountDocument({
        contact: {mobile: '+1 555 123 4567', messaging, verified: confirmed ? {mobile: true} : {}},
      });
      const user = mountMyNotifications({account});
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
});
