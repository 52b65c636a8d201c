// Reporting and blocking from the report dialog, over the fake cloud: a reason is needed, a report
// is thanked for each time, a failed block after a report says so, blocks reach the account or
// the vessel and hide what the blocked wrote.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {cloud, layChatsCloud} from '../../testing/community_chats';
import {messagingState} from '../../testing/fake_cloud/routes/messaging';
import {CommunityCloud} from '../frame/community_cloud';
import {currentBlocks} from './block_set';
import {readMessage, visibleMessages} from './messaging_model';
import {blockFailedAfterReport, CHOOSE_REASON, REPORT_SENT, ReportButton, runReport} from './ReportDialog';

layChatsCloud();

const options = () => ({workerBase: cloud.origin});
const withCloud = (node: React.ReactNode) => (
  <CommunityCloud.Provider value={options()}>{node}</CommunityCloud.Provider>
);
const me = {vid: 'v1', uid: 'ann'};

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
