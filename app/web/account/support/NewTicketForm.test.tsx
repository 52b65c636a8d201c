// A new support ticket: its subject and description, with the diagnostics bundle attached unless
// ann unticks it, and what is attached shown before it goes.

import {screen, waitFor} from '@testing-library/react';
import {expect, it} from 'vitest';

import {supportArea} from '../../testing/fake_cloud/routes/support';
import {cloud, laySupportCloud, mountHelpScreen} from '../../testing/support_desk';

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

it('holds a description of 5000 characters and says so when the limit is reached', async () => {
  const {user} = mountHelpScreen();
  await user.click(await screen.findByRole('button', {name: '✉️ New ticket'}));
  const field = screen.getByLabelText(DESCRIPTION) as HTMLTextAreaElement;
  expect(field.maxLength).toBe(5000);
  expect(screen.queryByText('That is the limit: 5000 characters.')).toBeNull();
  // Pasted in one go, as a long log would be.
  await user.click(field);
  await user.paste('x'.repeat(5000));
  expect(screen.getByText('That is the limit: 5000 characters.')).toBeTruthy();
});
