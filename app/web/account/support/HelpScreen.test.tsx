// The Help & Support screen against the fake cloud's support routes: signing in first, the list of
// tickets, and a form the cloud refuses staying open with the screen's line right under it.

import {render, screen} from '@testing-library/react';
import type userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {cloud, laySupportCloud, mountHelpScreen} from '../../testing/support_desk';
import {HelpScreen} from './HelpScreen';

laySupportCloud();

describe('HelpScreen', () => {
  it('asks a signed-out person to sign in', () => {
    render(<HelpScreen uid={null} />);
    expect(screen.getByText('Sign in to open a support ticket and follow its replies here.')).toBeTruthy();
  });

  it('lists a ticket without a reference by "#" and the first six characters of its id', async () => {
    cloud.documents.seed(
      'tickets/QwErTyUiOp',
      {subject: 'Valve stuck', status: 'waiting_on_customer', reporterUid: 'ann', createdAt: 1},
      ['ann'],
    );
    mountHelpScreen();
    const row = await screen.findByRole('button', {name: /#QwErTy Valve stuck/});
    expect(row.textContent).toContain('Needs your reply');
  });
});

describe('HelpScreen failures', () => {
  type User = ReturnType<typeof userEvent.setup>;
  it.each([
    [
      'a new ticket',
      '✉️ New ticket',
      async (user: User) => {
        await user.type(screen.getByLabelText('Subject'), 'Hub offline');
        await user.type(screen.getByLabelText('What happened? What were you doing at the time?'), 'Quiet.');
      },
      'Open ticket',
      'Could not file that ticket.',
    ],
    [
      'a bug report',
      '🐞 Report a bug',
      (user: User) => user.type(screen.getByLabelText('What went wrong? What were you doing?'), 'Map blank'),
      'Send report',
      'Store full',
    ],
  ])('%s the cloud refuses stays on its form with its line', async (_what, open, fill, send, line) => {
    cloud.failNext('POST /api/tickets', {status: 500, body: {code: 'internal', error: 'Store full'}});
    const {user} = mountHelpScreen();
    await user.click(await screen.findByRole('button', {name: open}));
    await fill(user);
    await user.click(screen.getByRole('button', {name: send}));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe(line);
    // The line stands under the form it is about, before the card's closing words.
    const following = (a: Node, b: Node) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    expect(following(screen.getByRole('button', {name: send}), alert)).toBe(true);
    expect(following(alert, screen.getByText(/^Report abuse:/))).toBe(true);
  });

  it('a list the cloud refuses says so and holds no tickets', async () => {
    cloud.failNext('POST /api/read', {status: 500, body: {code: 'internal', error: 'Down'}});
    mountHelpScreen();
    expect((await screen.findByRole('alert')).textContent).toBe('Could not load your tickets.');
    expect(screen.getByText("No tickets yet. Open one and we'll reply here — and by email.")).toBeTruthy();
  });
});
