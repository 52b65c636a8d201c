// A bug report: the ticket first, then its structured report with the sections ann ticked and a
// screenshot, the feed connection's status in it, and a report that cannot be attached.

import {fireEvent, render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {expect, it} from 'vitest';

import {FeedProvider} from '../../cloud/feed/FeedProvider';
import {provideCloudSession} from '../../cloud/session';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {supportArea} from '../../testing/fake_cloud/routes/support';
import {ManualClock} from '../../testing/manual_clock';
import {annOptions, cloud, laySupportCloud, mountHelpScreen} from '../../testing/support_desk';
import {HelpScreen} from './HelpScreen';
import {NOT_AN_IMAGE} from './screenshot';
import {ATTACH_AGAIN, attachFailed, NOT_ATTACHED, REPORT_ATTACHED} from './TicketConversation';

laySupportCloud();

const DESCRIPTION = 'What went wrong? What were you doing?';

it('files a bug report: the ticket, then its report', async () => {
  const {user} = mountHelpScreen();
  await user.click(await screen.findByRole('button', {name: '🐞 Report a bug'}));
  await user.type(screen.getByLabelText(DESCRIPTION), 'Map blank{enter}second line');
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

it('attaches only the sections ticked, as its preview shows', async () => {
  const {user} = mountHelpScreen();
  await user.click(await screen.findByRole('button', {name: '🐞 Report a bug'}));
  await user.click(screen.getByLabelText('Recent errors and failed requests (no contents)'));
  await user.click(screen.getByLabelText('Vessel, devices, recent events, connection state'));
  await user.click(screen.getByRole('button', {name: "See what's attached"}));
  const preview = screen.getByLabelText('Attached report') as HTMLTextAreaElement;
  expect(Object.keys(JSON.parse(preview.value))).toEqual(['schema', 'generatedAt', 'app']);
  // A changed choice takes the stale preview away.
  await user.click(screen.getByLabelText('App and build, device, screen you were on'));
  expect(screen.queryByLabelText('Attached report')).toBeNull();
  await user.type(screen.getByLabelText(DESCRIPTION), 'Map blank');
  await user.click(screen.getByRole('button', {name: 'Send report'}));
  await screen.findByRole('button', {name: /Bug report: Map blank/});
  expect(Object.keys(supportArea(cloud).bugReports[0]?.report as object)).toEqual(['schema', 'generatedAt']);
});

it('refuses a screenshot that is not an image, with its line', async () => {
  const {user} = mountHelpScreen();
  await user.click(await screen.findByRole('button', {name: '🐞 Report a bug'}));
  fireEvent.change(screen.getByLabelText('Attach a screenshot'), {
    target: {files: [new File(['hello'], 'notes.txt', {type: 'text/plain'})]},
  });
  expect((await screen.findByRole('alert')).textContent).toBe(NOT_AN_IMAGE);
  expect(screen.queryByRole('img', {name: 'Screenshot'})).toBeNull();
});

it("tells the feed connection's status", async () => {
  const getIdToken = async () => ACCOUNTS.ann.idToken;
  const stop = provideCloudSession({uid: () => 'ann', idToken: getIdToken});
  const user = userEvent.setup();
  render(
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken} clock={new ManualClock()}>
      <HelpScreen uid="ann" cloud={annOptions()} />
    </FeedProvider>,
  );
  await user.click(await screen.findByRole('button', {name: '🐞 Report a bug'}));
  await user.type(screen.getByLabelText(DESCRIPTION), 'Map blank');
  // The report is built when asked for: ask again until the connection is up.
  await waitFor(async () => {
    await user.click(screen.getByRole('button', {name: "See what's attached"}));
    const preview = screen.getByLabelText('Attached report') as HTMLTextAreaElement;
    expect(JSON.parse(preview.value).vessel.feedStatus).toBe('ready');
  });
  stop();
});

it('a report that cannot be attached keeps its ticket, says so on the list, and is attached again from the ticket', async () => {
  cloud.failNext('POST /api/tickets/:id/bugreport', {status: 500, body: {code: 'internal', error: 'Store full'}});
  const {user} = mountHelpScreen();
  await user.click(await screen.findByRole('button', {name: '🐞 Report a bug'}));
  await user.type(screen.getByLabelText(DESCRIPTION), 'Map blank');
  await user.click(screen.getByRole('button', {name: 'Send report'}));
  expect(await screen.findByRole('button', {name: /Bug report: Map blank/})).toBeTruthy();
  expect(screen.getByRole('alert').textContent).toBe(
    'Your ticket was filed, but the bug report could not be attached: Store full. Open the ticket to attach it again.',
  );
  expect(supportArea(cloud).bugReports).toEqual([]);

  // The ticket offers it again: a second failure says why and keeps the offer, then it goes.
  await user.click(screen.getByRole('button', {name: /Bug report: Map blank/}));
  expect(await screen.findByText(NOT_ATTACHED)).toBeTruthy();
  cloud.failNext('POST /api/tickets/:id/bugreport', {status: 503, body: {code: 'unavailable', error: 'Try later'}});
  await user.click(screen.getByRole('button', {name: ATTACH_AGAIN}));
  expect((await screen.findByRole('alert')).textContent).toBe(attachFailed('Try later'));
  await user.click(screen.getByRole('button', {name: ATTACH_AGAIN}));
  expect((await screen.findByRole('status')).textContent).toBe(REPORT_ATTACHED);
  expect(screen.queryByRole('button', {name: ATTACH_AGAIN})).toBeNull();
  expect(screen.queryByText(/could not be attached/)).toBeNull();
  const [report] = supportArea(cloud).bugReports;
  expect(report?.report).toMatchObject({schema: 'sw.bugreport.v1'});
  // Once attached, the ticket opened again offers nothing.
  await user.click(screen.getByRole('button', {name: '← Back'}));
  await user.click(await screen.findByRole('button', {name: /Bug report: Map blank/}));
  await screen.findByText(/Map blank/, {selector: 'div'});
  expect(screen.queryByText(NOT_ATTACHED)).toBeNull();
});
