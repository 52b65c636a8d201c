// Blocking the other vessel from its conversation: with or without a report and its reason, back
// to the list once blocked, and the cloud's sentence when the block fails.

import {screen, waitFor, within} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {cloud, layChatsCloud, mountChats, NOW, received, seedThread} from '../../testing/community_chats';

layChatsCloud();

const OSPREY = {kind: 'vessel', vehicleIds: ['v1', 'v9'], names: {v9: 'Osprey'}, lastMessageAt: NOW - 1000};
const at = (threadId: string) => ({segment: 'chats', page: 'thread', threadId}) as const;

describe('blocking the other vessel', () => {
  it.each([
    ['Block', false, ''],
    ['Report and block', true, 'Spam all day'],
  ])('"%s" sends the block (report %s) and goes back to the list', async (button, report, reason) => {
    seedThread('t_v1_v9', OSPREY);
    const {user, went} = mountChats(at('t_v1_v9'));
    await user.click(await screen.findByRole('button', {name: 'Block…'}));
    const dialog = screen.getByRole('dialog', {name: 'Block Osprey?'});
    if (reason)
      await user.type(within(dialog).getByRole('textbox', {name: 'Reason (only sent if you report)'}), reason);
    await user.click(within(dialog).getByRole('button', {name: button}));
    await waitFor(() => expect(went).toEqual([{segment: 'chats', page: 'list'}]));
    expect(received('block')).toEqual([{vid: 'v1', blockedVid: 'v9', report, reason}]);
  });

  it('keeps the dialog with the cloud’s sentence when the block fails, and Cancel closes it', async () => {
    seedThread('t_v1_v9', OSPREY);
    const {user, went} = mountChats(at('t_v1_v9'));
    await user.click(await screen.findByRole('button', {name: 'Block…'}));
    cloud.failNext('POST /api/messaging/block', {status: 500, body: {error: 'The block service is down.'}});
    const dialog = screen.getByRole('dialog', {name: 'Block Osprey?'});
    await user.click(within(dialog).getByRole('button', {name: 'Block'}));
    expect((await within(dialog).findByRole('status')).textContent).toBe('The block service is down.');
    expect(went).toEqual([]);
    await user.click(within(dialog).getByRole('button', {name: 'Cancel'}));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
