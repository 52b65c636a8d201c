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

it('a report that cannot be attached keeps its ticket and says so on the list', async () => {
  cloud.failNext('POST /api/tickets/:id/bugreport', {status: 500, body: {code: 'internal', error: 'Store full'}});
  const {user} = mountHelpScreen();
  await user.click(await screen.findByRole('button', {name: '🐞 Report a bug'}));
  await user.type(screen.getByLabelText(DESCRIPTION), 'Map blank');
  await user.click(screen.getByRole('button', {name: 'Send report'}));
  expect(await screen.findByRole('button', {name: /Bug report: Map blank/})).toBeTruthy();
  expect(screen.getByRole('alert').textContent).toBe(
    'Your ticket was filed, but the bug report could not be attached: Store full',
  );
  expect(supportArea(cloud).bugReports).toEqual([]);
});
