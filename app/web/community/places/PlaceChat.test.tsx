// A place's chat: the place's group conversation once it is in the user's inbox, sent to and hidden
// from over the messaging service and read back over the feed; before that, the way to the Chats.

import {screen, waitFor} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {bayMarina, cloud, layHomePortCloud, mountPlace, TERN} from '../../testing/community_home_port';
import {messagingState} from '../../testing/fake_cloud/routes/messaging';

layHomePortCloud();

const bay = bayMarina();
const THREAD = 'messageThreads/group_marina_m1';

describe('the place’s chat', () => {
  it('a conversation not in the inbox yet leads to the Chats', async () => {
    const {user, routes} = mountPlace(bay, 'chat');
    await user.click(await screen.findByRole('button', {name: 'Open Chats'}));
    expect(screen.getByText('This conversation is not in your inbox yet.')).toBeTruthy();
    expect(routes).toEqual([{segment: 'chats', page: 'list'}]);
  });

  it('shows the conversation and sends to it as the place’s group', async () => {
    cloud.documents.seed(THREAD, {kind: 'group', participants: ['ann', 'bob'], vehicleIds: ['v1', 'v2']});
    cloud.documents.seed(`${THREAD}/messages/m0`, {
      authorUid: 'bob',
      authorVehicleId: 'v2',
      vesselName: 'Petrel',
      text: 'Anyone for a sundowner?',
      sentAt: Date.now() - 60_000,
    });
    const {user} = mountPlace(bay, 'chat');
    await screen.findByText('Anyone for a sundowner?');
    await user.type(screen.getByRole('textbox', {name: 'Message'}), 'On our way');
    await user.click(screen.getByRole('button', {name: 'Send'}));
    await screen.findByText('On our way');
    expect(messagingState(cloud).calls).toEqual([
      {op: 'send', body: {vid: 'v1', kind: 'group', threadId: 'group_marina_m1', text: 'On our way'}},
    ]);
  });

  it('Hide sends the hide of that message, and a refused one says so', async () => {
    cloud.documents.seed(THREAD, {kind: 'group', participants: ['ann', 'bob'], vehicleIds: ['v1', 'v2']});
    cloud.documents.seed(`${THREAD}/messages/m0`, {authorUid: 'bob', text: 'Hello', sentAt: Date.now()});
    const {user} = mountPlace(bay, 'chat');
    await screen.findByText('Hello');
    await user.click(screen.getByRole('button', {name: 'Hide'}));
    await waitFor(() =>
      expect(messagingState(cloud).calls).toEqual([{op: 'hide', body: {threadId: 'group_marina_m1', messageId: 'm0'}}]),
    );
    expect(screen.queryByRole('status')).toBeNull();
    cloud.failNext('POST /api/messaging/hide', {status: 500, body: {error: 'down'}});
    await user.click(screen.getByRole('button', {name: 'Hide'}));
    expect((await screen.findByRole('status')).textContent).toBe('Could not hide.');
  });

  it('the demo vessel reads the conversation and writes nothing', async () => {
    cloud.documents.seed(THREAD, {kind: 'group', participants: ['ann']});
    cloud.documents.seed(`${THREAD}/messages/m0`, {authorUid: 'bob', text: 'Hello', sentAt: Date.now()});
    mountPlace(bay, 'chat', {vessel: {...TERN, vid: 'demo', isDemo: true}});
    await screen.findByText('Hello');
    await waitFor(() => expect(screen.queryByRole('textbox')).toBeNull());
  });
});
