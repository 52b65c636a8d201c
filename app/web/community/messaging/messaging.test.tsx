import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {provideCloudSession} from '../../cloud/session';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {messagingState} from '../../testing/fake_cloud/routes/messaging';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {CommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {currentBlocks, forgetBlocks} from './block_set';
import {ChatsSegment, Composer, MessageList} from './ChatsSegment';
import {sendMessage} from './messaging_api';
import {readMessage, TOO_LONG, TYPE_FIRST, visibleMessages} from './messaging_model';
import {blockFailedAfterReport, CHOOSE_REASON, REPORT_SENT, ReportButton, runReport} from './ReportDialog';

let cloud: FakeCloud;
let stopSession = () => {};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  forgetBlocks();
  cloud.documents.seed('vehicles/v1', {name: 'Tern', allowedUsers: ['ann']}, ['ann']);
  stopSession = provideCloudSession({uid: () => 'ann', idToken: async () => ACCOUNTS.ann.idToken});
});
afterEach(() => stopSession());

const options = () => ({workerBase: cloud.origin});
const withCloud = (node: React.ReactNode) => (
  <CommunityCloud.Provider value={options()}>{node}</CommunityCloud.Provider>
);
const me = {vid: 'v1', uid: 'ann'};

describe('composing', () => {
  it('refuses blank and over-long messages before sending, and sends several lines as they are', async () => {
    const user = userEvent.setup();
    const sent: string[] = [];
    render(
      <Composer
        send={async (text) => {
          sent.push(text);
        }}
      />,
    );
    const box = screen.getByRole('textbox', {name: 'Message'});
    await user.type(box, '   ');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(screen.getByRole('status').textContent).toBe(TYPE_FIRST);
    await user.clear(box);
    await user.click(box);
    await user.paste('x'.repeat(2001));
    expect(screen.getByText('2001/2000')).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(screen.getByRole('status').textContent).toBe(TOO_LONG);
    expect(sent).toEqual([]);
    await user.clear(box);
    await user.type(box, 'Ahoy{Enter}<b>second</b> line');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    expect(sent).toEqual(['Ahoy\n<b>second</b> line']);
    expect((box as HTMLTextAreaElement).value).toBe('');
  });

  it('shows a message with its line breaks as text, never as markup', () => {
    const text = 'Ahoy\n<b>second</b> line\n<img src=x onerror=alert(1)>';
    const {container} = render(
      withCloud(
        <MessageList
          threadId="t1"
          messages={[readMessage('m1', {authorVehicleId: 'v9', vesselName: 'Osprey', text, sentAt: 1})]}
          me={me}
          onHide={() => {}}
        />,
      ),
    );
    const shown = screen.getByText((_, node) => node?.textContent === text && node.tagName === 'P');
    expect(shown.className).toBe('community-text');
    expect(container.querySelector('b, img')).toBeNull();
  });

  it('sends with the thread’s kind from the vessel, and as a person without one', async () => {
    await sendMessage('v1', {kind: 'group', threadId: 'g1'}, 'hi', options());
    await sendMessage(null, {kind: 'dm', targetUid: 'bob', targetVehicleId: 'v9'}, 'hi', options());
    expect(messagingState(cloud).calls.map((c) => c.body)).toEqual([
      {vid: 'v1', kind: 'group', threadId: 'g1', text: 'hi'},
      {kind: 'dm', targetUid: 'bob', targetVehicleId: 'v9', text: 'hi'},
    ]);
  });
});

describe('reports and blocks', () => {
  const message = {
    what: 'message',
    target: {type: 'message' as const, threadId: 't1', messageId: 'm1'},
    authorVid: 'v9',
    authorUid: 'bob',
    name: 'Osprey',
  };

  it('a reason is needed; the same message reported twice thanks the user both times', async () => {
    expect(await runReport(message, {reason: null, note: '', report: true, block: false}, me, options())).toEqual({
      ok: false,
      text: CHOOSE_REASON,
    });
    for (let i = 0; i < 2; i++) {
      const result = await runReport(
        message,
        {reason: 'spam', note: '  noisy  ', report: true, block: false},
        me,
        options(),
      );
      expect(result).toEqual({ok: true, text: REPORT_SENT});
    }
    expect(messagingState(cloud).reports[0]).toEqual({
      target: message.target,
      reason: 'spam',
      note: 'noisy',
      vid: 'v1',
    });
  });

  it('report and block with a failing block keeps the report and says the block failed', async () => {
    cloud.failNext('POST /api/messaging/block', {status: 500, body: {error: 'The block service is down.'}});
    const result = await runReport(message, {reason: 'harassment', note: '', report: true, block: true}, me, options());
    expect(result).toEqual({ok: false, text: blockFailedAfterReport('The block service is down.')});
    expect(messagingState(cloud).reports).toHaveLength(1);
  });

  it('a blocked vessel’s messages are gone for this user once blocked', async () => {
    const messages = [readMessage('m1', {authorVehicleId: 'v9', text: 'hi', sentAt: 1})];
    expect(visibleMessages(messages, 'ann', currentBlocks())).toHaveLength(1);
    const result = await runReport(message, {reason: 'spam', note: '', report: true, block: true}, me, options());
    expect(result.text).toBe(`${REPORT_SENT} Osprey is blocked.`);
    expect(visibleMessages(messages, 'ann', currentBlocks())).toEqual([]);
  });

  it('blocks a person from the account, and a vessel from the account without a vessel of one’s own', async () => {
    const person = {what: 'person', target: {type: 'personProfile' as const, uid: 'bob'}, authorUid: 'bob'};
    expect((await runReport(person, {reason: null, note: '', report: false, block: true}, me, options())).text).toBe(
      'this person is blocked. You can unblock in Community settings.',
    );
    await runReport(message, {reason: null, note: '', report: false, block: true}, {vid: '', uid: 'ann'}, options());
    expect(
      messagingState(cloud)
        .accountBlocks.get('ann')
        ?.map((b) => b.key),
    ).toEqual(['p:bob', 'v:v9']);
  });

  it('the dialog offers no block of one’s own vessel and closes on a click outside', async () => {
    const user = userEvent.setup();
    render(
      withCloud(
        <ReportButton
          subject={{what: 'vessel', target: {type: 'vesselProfile', vid: 'v1'}, authorVid: 'v1', name: 'Tern'}}
          me={me}
        />,
      ),
    );
    await user.click(screen.getByRole('button', {name: 'Report'}));
    expect(screen.getByRole('dialog', {name: 'Report vessel'})).toBeTruthy();
    expect(screen.queryByRole('button', {name: /^Block/})).toBeNull();
    await user.click(document.querySelector('.community-dialog-backdrop') as Element);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the conversation list', () => {
  const vessel = (vid: string): CommunityVessel => ({
    vid,
    name: '',
    isDemo: vid === 'demo-vehicle',
    uid: 'ann',
    can: () => true,
    isCoOwner: true,
  });

  it.each([
    ['', ['＋ Message someone'], ['＋ Group']],
    ['v1', ['＋ Message a vessel', '＋ Group'], ['＋ Message someone']],
    ['demo-vehicle', [], ['＋ Message a vessel', '＋ Group']],
  ])('with vessel %j offers %j', (vid, shown, hidden) => {
    render(withCloud(<ChatsSegment route={{segment: 'chats', page: 'list'}} go={() => {}} vessel={vessel(vid)} />));
    for (const name of shown) expect(screen.getByRole('button', {name})).toBeTruthy();
    for (const name of hidden) expect(screen.queryByRole('button', {name})).toBeNull();
  });
});

describe('a friend’s line', () => {
  it('offers "Message" for a reachable person and says why another cannot be messaged', async () => {
    const {reachable} = await import('../../testing/fake_cloud/routes/messaging');
    const {FriendLine} = await import('./ChatsSegment');
    reachable(cloud).set('person:bob', {threadId: 'dm_1', name: 'Bob'});
    reachable(cloud).set('person:eve', {reason: 'Eve has not opened direct messages.'});
    const opened: unknown[] = [];
    render(
      withCloud(
        <>
          <FriendLine vid="v1" uid="bob" go={(r) => opened.push(r)} />
          <FriendLine vid="v1" uid="eve" go={(r) => opened.push(r)} />
        </>,
      ),
    );
    await screen.findByText('Eve has not opened direct messages.');
    await userEvent.setup().click(await screen.findByRole('button', {name: 'Message'}));
    expect(opened).toEqual([{segment: 'chats', page: 'thread', threadId: 'dm_1'}]);
  });
});
