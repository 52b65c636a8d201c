// The support desk and the support access dialog against the fake cloud's support routes.

import {act, render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {config} from '../../base/config';
import {FeedProvider} from '../../cloud/feed/FeedProvider';
import {provideCloudSession} from '../../cloud/session';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {supportArea} from '../../testing/fake_cloud/routes/support';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {ManualClock} from '../../testing/manual_clock';
import {HelpScreen} from './HelpScreen';
import {SupportAccessDialog} from './SupportAccessDialog';

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => cloud.reset());

const options = () => ({workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken});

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
    render(<HelpScreen uid="ann" cloud={options()} />);
    const row = await screen.findByRole('button', {name: /#QwErTy Valve stuck/});
    expect(row.textContent).toContain('Needs your reply');
  });

  it('opens a ticket with the diagnostics attached, and the list shows it', async () => {
    const user = userEvent.setup();
    render(<HelpScreen uid="ann" cloud={options()} />);
    await screen.findByText("No tickets yet. Open one and we'll reply here — and by email.");
    await user.click(screen.getByRole('button', {name: '✉️ New ticket'}));
    await user.type(screen.getByLabelText('Subject'), 'Hub offline');
    await user.type(screen.getByLabelText('What happened? What were you doing at the time?'), 'It went quiet.');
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

  it('files a bug report: the ticket, then its report', async () => {
    const user = userEvent.setup();
    render(<HelpScreen uid="ann" cloud={options()} />);
    await user.click(await screen.findByRole('button', {name: '🐞 Report a bug'}));
    await user.type(screen.getByLabelText('What went wrong? What were you doing?'), 'Map blank{enter}second line');
    await user.click(screen.getByRole('button', {name: 'Send report'}));
    expect(await screen.findByRole('button', {name: /Bug report: Map blank/})).toBeTruthy();
    const [report] = supportArea(cloud).bugReports;
    expect(report?.report).toMatchObject({
      schema: 'sw.bugreport.v1',
      app: {version: '1.0.119', platform: 'web'},
      vessel: {feedStatus: 'idle'},
    });
    expect(cloud.documents.peek('ann', 'tickets/t1xyzabc')?.diagnostics).toMatchObject({source: 'app'});
  });
});

describe('a bug report on a live feed', () => {
  it("tells the feed connection's status", async () => {
    const getIdToken = async () => ACCOUNTS.ann.idToken;
    const stop = provideCloudSession({uid: () => 'ann', idToken: getIdToken});
    const user = userEvent.setup();
    render(
      <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken} clock={new ManualClock()}>
        <HelpScreen uid="ann" cloud={options()} />
      </FeedProvider>,
    );
    await user.click(await screen.findByRole('button', {name: '🐞 Report a bug'}));
    await user.type(screen.getByLabelText('What went wrong? What were you doing?'), 'Map blank');
    // The report is built when asked for: ask again until the connection is up.
    await waitFor(async () => {
      await user.click(screen.getByRole('button', {name: "See what's attached"}));
      const preview = screen.getByLabelText('Attached report') as HTMLTextAreaElement;
      expect(JSON.parse(preview.value).vessel.feedStatus).toBe('ready');
    });
    stop();
  });
});

describe('HelpScreen failures', () => {
  it('a report that cannot be attached keeps its ticket and says so on the list', async () => {
    cloud.failNext('POST /api/tickets/:id/bugreport', {status: 500, body: {code: 'internal', error: 'Store full'}});
    const user = userEvent.setup();
    render(<HelpScreen uid="ann" cloud={options()} />);
    await user.click(await screen.findByRole('button', {name: '🐞 Report a bug'}));
    await user.type(screen.getByLabelText('What went wrong? What were you doing?'), 'Map blank');
    await user.click(screen.getByRole('button', {name: 'Send report'}));
    expect(await screen.findByRole('button', {name: /Bug report: Map blank/})).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe(
      'Your ticket was filed, but the bug report could not be attached: Store full',
    );
    expect(supportArea(cloud).bugReports).toEqual([]);
  });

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
    const user = userEvent.setup();
    render(<HelpScreen uid="ann" cloud={options()} />);
    await user.click(await screen.findByRole('button', {name: open}));
    await fill(user);
    await user.click(screen.getByRole('button', {name: send}));
    expect((await screen.findByRole('alert')).textContent).toBe(line);
    expect(screen.getByRole('button', {name: send})).toBeTruthy();
  });
});

describe('SupportAccessDialog', () => {
  const request = (state: string, minutes = 45) => ({
    sid: 'abcdefghijklmnopqrstuv',
    deviceKind: 'hub',
    deviceId: 'h1',
    state,
    minutes,
    stationName: ' Boat hub ',
  });

  it('offers the durations a request allows and approves no more than it asked', async () => {
    supportArea(cloud).requests = [request('requested')];
    const user = userEvent.setup();
    render(<SupportAccessDialog uid="ann" cloud={options()} />);
    const dialog = await screen.findByRole('dialog', {name: 'Support access requested'});
    expect(dialog.textContent).toContain('Saltwhistler support asks to connect to Boat hub.');
    const choice = screen.getByLabelText('For how long?') as HTMLSelectElement;
    expect([...choice.options].map((o) => o.textContent)).toEqual(['30 minutes', '45 minutes']);
    await user.click(screen.getByRole('button', {name: 'Approve'}));
    await waitFor(() =>
      expect(supportArea(cloud).decisions).toEqual([{sid: 'abcdefghijklmnopqrstuv', action: 'approve', minutes: 45}]),
    );
    expect(await screen.findByRole('dialog', {name: 'Support access opened'})).toBeTruthy();
  });

  it('a dismissed approved request shows again once it is open', async () => {
    supportArea(cloud).requests = [request('approved')];
    const user = userEvent.setup();
    render(<SupportAccessDialog uid="ann" cloud={options()} />);
    await screen.findByRole('dialog');
    await user.click(screen.getByRole('button', {name: 'Close'}));
    expect(screen.queryByRole('dialog')).toBeNull();
    supportArea(cloud).requests = [request('open')];
    act(() => {
      window.dispatchEvent(new Event('support_requests_refresh'));
    });
    expect(await screen.findByRole('dialog', {name: 'Support access opened'})).toBeTruthy();
  });

  it('ending a session: a failure keeps it with its line, success leaves the ended note', async () => {
    supportArea(cloud).requests = [{...request('open'), expiresAt: Date.parse('2026-12-16T15:07:00')}];
    cloud.failNext('POST /api/support/sessions/:sid/end', {status: 500, body: {code: 'internal', error: 'Down'}});
    const user = userEvent.setup();
    render(<SupportAccessDialog uid="ann" cloud={options()} />);
    const dialog = await screen.findByRole('dialog', {name: 'Support access opened'});
    expect(dialog.textContent).toContain('Saltwhistler support may connect to Boat hub.');
    expect(dialog.textContent).toMatch(/Saltwhistler support may connect until 0?3:07\s?PM\.|until 15:07\./);
    await user.click(screen.getByRole('button', {name: 'End session'}));
    expect(await screen.findByText('That did not work. Try again.')).toBeTruthy();
    expect(screen.getByRole('button', {name: 'End session'})).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'End session'}));
    const ended = await screen.findByRole('dialog', {name: 'Support access ended'});
    expect(ended.textContent).toContain('The support session on Boat hub has ended.');
    expect(ended.textContent).not.toContain('That did not work.');
    await user.click(screen.getByRole('button', {name: 'Close'}));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('asks nothing of the shared demo account', async () => {
    supportArea(cloud).requests = [request('requested')];
    render(<SupportAccessDialog uid="ann" email={config.signIn.demoEmail} cloud={options()} />);
    render(<SupportAccessDialog uid="ann" email="ann@example.test" cloud={options()} />);
    await screen.findByRole('dialog');
    expect(cloud.calls.filter((c) => c.path === '/api/support/requests')).toHaveLength(1);
  });

  it('never shows a malformed request', async () => {
    supportArea(cloud).requests = [
      {...request('requested'), sid: 'short'},
      {...request('requested'), minutes: 0},
    ];
    render(<SupportAccessDialog uid="ann" cloud={options()} />);
    await waitFor(() => expect(cloud.calls.some((c) => c.path === '/api/support/requests')).toBe(true));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
