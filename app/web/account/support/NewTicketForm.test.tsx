// A new support ticket: its subject and description, with the diagnostics bundle attached unless
// ann unticks it, and what is attached shown before it goes.

import {screen, waitFor} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {supportArea} from '../../testing/fake_cloud/routes/support';
import {cloud, laySupportCloud, mountHelpScreen, seedTicket} from '../../testing/support_desk';

laySupportCloud();

const DESCRIPTION = 'What happened? What were you doing at the time?';

it('opens a ticket with the diagnostics attached, and the list shows it', async () => {
  const {user} = mountHelpScreen();
  await screen.findByText("No tickets yet. Open one and we'll reply here — and by email.");
  await user.click(screen.getByRole('button', {name: '✉️ New ticket'}));
  await user.type(screen.getByLabelText('Subject'), 'Hub offline');
  await user.type(screen.getByLabelText(DESCRIPTION), 'It went quiet.');
  await user.click(screen.getByRole('button', {name: 'Open ticket'}));
  expect(await screen.findByRole('button', {name: /#1 Hub offline/})).toBeTruthy();
  const message = cloud.documents.peek('ann', 'tickets/t1xyzabc/messages/m2');
  expect(String(message?.body)).toMatch(
    /^It went quiet\.\n\n--- diagnostics \(attached from the app\) ---\nSaltwhistler — diagnostic bundle/,
  );
  await waitFor(() =>
    expect(supportArea(cloud).notified).toEqual([{ticketId: 't1xyzabc', as: 'customer', event: 'created'}]),
  );
});

it('shows the bundle it will attach, and sends none once unticked', async () => {
  const {user} = mountHelpScreen();
  await user.click(await screen.findByRole('button', {name: '✉️ New ticket'}));
  expect(screen.getByRole('button', {name: 'Open ticket'})).toHaveProperty('disabled', true);
  await user.click(screen.getByRole('button', {name: "See what's attached"}));
  const preview = screen.getByLabelText('Attached diagnostics') as HTMLTextAreaElement;
  expect(preview.value.split('\n')[0]).toBe('Saltwhistler — diagnostic bundle');
  await user.click(screen.getByLabelText('Attach the diagnostics bundle'));
  expect(screen.queryByLabelText('Attached diagnostics')).toBeNull();
  expect(screen.queryByRole('button', {name: "See what's attached"})).toBeNull();
  await user.type(screen.getByLabelText('Subject'), 'Hub offline');
  await user.type(screen.getByLabelText(DESCRIPTION), 'It went quiet.');
  await user.click(screen.getByRole('button', {name: 'Open ticket'}));
  await screen.findByRole('button', {name: /#1 Hub offline/});
  expect(cloud.documents.peek('ann', 'tickets/t1xyzabc/messages/m2')?.body).toBe('It went quiet.');
});

describe('a letter to support (a ticket, a bug report, a reply)', () => {
  it.each([
    ['a new ticket’s description', '✉️ New ticket', DESCRIPTION],
    ['a bug report’s description', '🐞 Report a bug', 'What went wrong? What were you doing?'],
    ['a reply', '#1 Hub offline', 'Write a reply…'],
  ])('%s holds 10000 characters, counts them near the limit and says when it is reached', async (_, open, label) => {
    seedTicket('t1', {subject: 'Hub offline', ref: 1, status: 'waiting_on_customer'});
    const {user} = mountHelpScreen();
    await user.click(await screen.findByRole('button', {name: new RegExp(`^${open}`)}));
    const field = (screen.queryByLabelText(label) ??
      (await screen.findByPlaceholderText(label))) as HTMLTextAreaElement;
    expect(field.maxLength).toBe(10000);
    // Pasted in one go, as a long log would be.
    await user.click(field);
    await user.paste('x'.repeat(7999));
    expect(screen.queryByText(/of 10000 characters|That is the limit/)).toBeNull();
    await user.paste('x');
    expect(screen.getByText('8000 of 10000 characters')).toBeTruthy();
    await user.paste('x'.repeat(2500));
    expect(field.value.length).toBe(10000);
    expect(screen.getByText('That is the limit: 10000 characters.')).toBeTruthy();
  });
});
