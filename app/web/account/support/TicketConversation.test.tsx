// A ticket's conversation as ann reads and answers it: the messages in order with who wrote them,
// a reply that hands the ticket back to support, marking it resolved, and each refusal's line.

import {screen, waitFor, within} from '@testing-library/react';
import type userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {supportArea} from '../../testing/fake_cloud/routes/support';
import {cloud, laySupportCloud, mountHelpScreen, seedTicket} from '../../testing/support_desk';

laySupportCloud();

type User = ReturnType<typeof userEvent.setup>;
const heading = () => screen.getByRole('heading', {name: /^#7 Valve stuck/});

async function openValveTicket(status = 'waiting_on_customer') {
  seedTicket('T7xyzabc', {subject: 'Valve stuck', status, ref: 7}, [
    {body: 'It will not close.'},
    {authorUid: 'staff', authorRole: 'operator', body: 'Which valve?\nThe bow one?'},
  ]);
  const {user} = mountHelpScreen();
  await user.click(await screen.findByRole('button', {name: /#7 Valve stuck/}));
  await screen.findByText('It will not close.');
  return user;
}

describe('a ticket opened from the list', () => {
  it('shows its messages oldest first, with who wrote each and every line of it', async () => {
    await openValveTicket();
    expect(heading().textContent).toBe('#7 Valve stuck Needs your reply');
    const [mine, theirs] = screen.getAllByRole('listitem');
    expect(within(mine as HTMLElement).getByText(/^You · /)).toBeTruthy();
    expect(within(theirs as HTMLElement).getByText(/^Support · /)).toBeTruthy();
    expect(within(theirs as HTMLElement).getByText('Which valve?')).toBeTruthy();
    expect(within(theirs as HTMLElement).getByText('The bow one?')).toBeTruthy();
  });

  it('a reply joins the conversation and hands the ticket to support', async () => {
    const user = await openValveTicket();
    await user.type(screen.getByPlaceholderText('Write a reply…'), 'The bow one.');
    await user.click(screen.getByRole('button', {name: 'Send reply'}));
    expect(await screen.findByText('The bow one.')).toBeTruthy();
    expect(heading().textContent).toBe('#7 Valve stuck With support');
    expect((screen.getByPlaceholderText('Write a reply…') as HTMLTextAreaElement).value).toBe('');
    expect(cloud.documents.peek('ann', 'tickets/T7xyzabc')?.status).toBe('waiting_on_support');
    await waitFor(() =>
      expect(supportArea(cloud).notified).toEqual([{ticketId: 'T7xyzabc', as: 'customer', event: 'reply'}]),
    );
  });

  it('marking it resolved says so and offers no second time; a reply would still reopen it', async () => {
    const user = await openValveTicket();
    await user.click(screen.getByRole('button', {name: 'Mark resolved'}));
    expect(await screen.findByText('Resolved')).toBeTruthy();
    expect(screen.queryByRole('button', {name: 'Mark resolved'})).toBeNull();
    expect(cloud.documents.peek('ann', 'tickets/T7xyzabc')?.status).toBe('resolved');
    expect(screen.getByText('Replying reopens a ticket, even one already resolved.')).toBeTruthy();
  });

  it('a finished ticket offers no resolving', async () => {
    await openValveTicket('closed');
    expect(heading().textContent).toBe('#7 Valve stuck Closed');
    expect(screen.queryByRole('button', {name: 'Mark resolved'})).toBeNull();
  });
});

describe('a conversation the cloud refuses', () => {
  it('that cannot load says so and shows no messages', async () => {
    seedTicket('T7xyzabc', {subject: 'Valve stuck', status: 'new', ref: 7}, [{body: 'It will not close.'}]);
    const {user} = mountHelpScreen();
    const row = await screen.findByRole('button', {name: /#7 Valve stuck/});
    cloud.failNext('POST /api/read', {status: 500, body: {code: 'internal', error: 'Down'}});
    await user.click(row);
    expect((await screen.findByRole('alert')).textContent).toBe('Could not load that conversation.');
    expect(screen.getByText('No messages on this ticket yet.')).toBeTruthy();
  });

  it.each([
    [
      'a reply',
      'POST /api/tickets/:id/reply',
      async (user: User) => {
        await user.type(screen.getByPlaceholderText('Write a reply…'), 'The bow one.');
        await user.click(screen.getByRole('button', {name: 'Send reply'}));
      },
      'Could not send that reply.',
      'Needs your reply',
    ],
    [
      'resolving',
      'POST /api/tickets/:id/status',
      (user: User) => user.click(screen.getByRole('button', {name: 'Mark resolved'})),
      'Could not update that ticket.',
      'Needs your reply',
    ],
  ])('%s refused keeps the ticket as it was, with its line', async (_what, route, act, line, status) => {
    const user = await openValveTicket();
    cloud.failNext(route, {status: 500, body: {code: 'internal', error: 'Down'}});
    await act(user);
    expect((await screen.findByRole('alert')).textContent).toBe(line);
    expect(heading().textContent).toBe(`#7 Valve stuck ${status}`);
    expect(cloud.documents.peek('ann', 'tickets/T7xyzabc')?.status).toBe('waiting_on_customer');
  });
});
