// The Notifications tab as a whole: its cards in their order, the member's role deciding what
// each card lets them change, and one destination list shared by the cards that write it (each
// card's own behaviour is tested beside it in notifications/).

import {screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {mountNotificationsTab, storedEndpoints as stored, vesselAs} from '../testing/notifications_tab';

describe('NotificationsTab', () => {
  it('shows its cards in order', () => {
    vesselAs();
    mountNotificationsTab();
    expect(screen.getAllByRole('heading', {level: 3}).map((h) => h.textContent)).toEqual([
      'Notification cloud sync',
      'Alarms on this device',
      'My notifications',
      'Offline alerts',
      'Alarms in each mode',
      'Additional notifications',
      'Integrations',
    ]);
  });

  it('names under “…” only headings the tab has', () => {
    vesselAs();
    mountNotificationsTab();
    const headings = new Set(screen.getAllByRole('heading').map((h) => h.textContent));
    const named = [...(document.body.textContent ?? '').matchAll(/under ((?:“[^”]+”(?: and |, )?)+)/g)].flatMap((m) =>
      [...(m[1] ?? '').matchAll(/“([^”]+)”/g)].map((q) => q[1]),
    );
    expect(named.length).toBeGreaterThan(0);
    expect(named.filter((name) => !headings.has(name ?? ''))).toEqual([]);
  });

  it.each([
    ['coowner', true],
    ['control', false],
  ] as const)('lets a %s change the mode alarms and the other people: %s', (role, changeable) => {
    vesselAs(role);
    mountNotificationsTab();
    const cell = screen.getByRole('checkbox', {name: 'Vessel moved in Aboard'}) as HTMLInputElement;
    expect(cell.disabled).toBe(!changeable);
    expect(screen.queryByText('Only an owner or co-owner can change these.') === null).toBe(changeable);
    expect(screen.queryByLabelText('Destination type') !== null).toBe(changeable);
  });

  it('keeps one destination list: a person added and an own channel switched on are both stored', async () => {
    vesselAs();
    const user = mountNotificationsTab();
    await user.selectOptions(screen.getByLabelText('Destination type'), 'sms');
    await user.type(screen.getByLabelText('Destination address'), '+15551234567{Enter}');
    await user.click(screen.getByRole('checkbox', {name: 'Email'}));
    expect(stored().map((e) => e.id)).toEqual(expect.arrayContaining(['sms:+15551234567', 'email:me@example.com']));
  });
});
